/*
 * Runs the UPnP worker against a fake gateway and compares the states it reports, and the actions
 * the gateway recorded, with what each command should cause. Commands are only queued and the
 * worker carries them out on its own thread, so the tests poll upnp_status or the gateway's list
 * before going on. The last test uses the search hook to hold the worker in its search while its
 * owner stops it.
 */
#include "sdlfe/net/upnp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdlfe/net/tests/fake_gateway.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

// The worker runs on its own thread: its answers are waited for.
using kv3test::wait_until;

// State 0 means still searching. A search that does not end in time comes back as 0, which no
// caller expects.
int settled_state(const UpnpHandle& h) {
    wait_until([&] { return upnp_status(h).state != 0; });
    return upnp_status(h).state;
}

// rfind at position 0 matches the prefix only at the start of an action; the comparison adds 0 or
// 1.
std::size_t count_of(kv3test::FakeGateway& g, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& a : g.actions()) n += a.rfind(prefix, 0) == 0;
    return n;
}

TEST(Upnp, PrivateAndPublicAddresses) {
    // Text that is no dotted address counts as private: 1.2.3 gives three numbers of four, and 256
    // is past a byte.
    for (const char* text : {"10.1.2.3", "100.64.0.1", "100.127.255.255", "172.31.0.1", "192.168.1.1",
                             "169.254.1.1", "127.0.0.1", "0.1.2.3", "1.2.3", "256.1.1.1", ""})
        EXPECT_TRUE(is_private_address(text)) << text;
    for (const char* text : {"100.63.0.1", "100.128.0.1", "172.32.0.1", "8.8.8.8"})
        EXPECT_FALSE(is_private_address(text)) << text;
}

TEST(Upnp, TheLocalAddressIsNeverTheAnyAddress) {
    // An empty answer passes: that is what local_address gives when no address was found.
    EXPECT_NE(local_address(), "0.0.0.0");
}

TEST(Upnp, APublicRouterMapsWithAFiniteLeaseOnceAndDeletesOnStop) {
    kv3test::FakeGateway gateway("8.8.8.8");
    UpnpHandle h = upnp_start(27930, gateway.root_url(), 2000);
    ASSERT_EQ(settled_state(h), 2);
    EXPECT_EQ(upnp_status(h).external_address, "8.8.8.8");
    EXPECT_EQ(upnp_status(h).lan_address, "127.0.0.1");
    upnp_command(h, kUpnpAdd);
    upnp_command(h, kUpnpAdd);  // in place already: nothing
    ASSERT_TRUE(wait_until([&] { return upnp_status(h).state == 3; }));
    upnp_command(h, kUpnpDelete);
    ASSERT_TRUE(wait_until([&] { return upnp_status(h).state == 2; }));
    upnp_command(h, kUpnpDelete);  // no mapping: nothing
    upnp_command(h, kUpnpAdd);
    ASSERT_TRUE(wait_until([&] { return upnp_status(h).state == 3; }));
    upnp_stop(h);
    EXPECT_EQ(h, nullptr);
    // 3600 is the default lease in seconds. The second Delete comes from upnp_stop, as the worker
    // removes a standing mapping when it ends.
    const std::vector<std::string> want = {"Add 3600 27930 127.0.0.1 Korvash 3", "Delete 27930",
                                           "Add 3600 27930 127.0.0.1 Korvash 3", "Delete 27930"};
    EXPECT_EQ(gateway.actions(), want);
}

TEST(Upnp, TheLeaseIsRenewedWhileTheMappingStands) {
    kv3test::FakeGateway gateway("8.8.8.8");
    UpnpHandle h = upnp_start(27930, gateway.root_url(), 2000);
    ASSERT_EQ(settled_state(h), 2);
    {
        // The worker may already sit in its half-hour wait; the Add below wakes it, and its next
        // wait reads the 20 ms. renew_after is read under this lock.
        std::lock_guard<std::mutex> g(h->lock);
        h->renew_after = std::chrono::milliseconds(20);
    }
    upnp_command(h, kUpnpAdd);
    // One Add comes from the command, so three prove two renewals.
    EXPECT_TRUE(wait_until([&] { return count_of(gateway, "Add") >= 3; }));
    upnp_stop(h);
}

TEST(Upnp, ARouterBehindAnotherOrAtTheProvidersSharedRange) {
    struct Case {
        const char* external;
        int found;
        int after_add;
        std::size_t adds;
    };
    for (const Case& c : {Case{"100.100.1.1", 5, 5, 0}, Case{"192.168.0.2", 6, 6, 1}}) {
        kv3test::FakeGateway gateway(c.external);
        UpnpHandle h = upnp_start(4000, gateway.root_url(), 2000);
        ASSERT_EQ(settled_state(h), c.found) << c.external;
        upnp_command(h, kUpnpAdd);
        if (c.adds > 0) {
            ASSERT_TRUE(wait_until([&] { return count_of(gateway, "Add") == c.adds; }));
        }
        EXPECT_EQ(upnp_status(h).state, c.after_add) << c.external;
        upnp_stop(h);
        EXPECT_EQ(count_of(gateway, "Add"), c.adds) << c.external;
        // The private router's mapping was in place: the stop deletes it.
        EXPECT_EQ(count_of(gateway, "Delete"), c.adds) << c.external;
    }
}

TEST(Upnp, ARefusedAddIsState4AndARefusedDeleteIsTriedAgainAtTheEnd) {
    kv3test::FakeGateway gateway("8.8.8.8");
    gateway.refuse_add = true;
    UpnpHandle h = upnp_start(27930, gateway.root_url(), 2000);
    ASSERT_EQ(settled_state(h), 2);
    upnp_command(h, kUpnpAdd);
    ASSERT_TRUE(wait_until([&] { return upnp_status(h).state == 4; }));
    gateway.refuse_add = false;
    gateway.refuse_delete = true;
    // The refused add left the worker without a mapping, so this one is not skipped.
    upnp_command(h, kUpnpAdd);
    ASSERT_TRUE(wait_until([&] { return upnp_status(h).state == 3; }));
    upnp_command(h, kUpnpDelete);
    ASSERT_TRUE(wait_until([&] { return count_of(gateway, "Delete") == 1; }));
    EXPECT_EQ(upnp_status(h).state, 3);
    gateway.refuse_delete = false;
    upnp_stop(h);
    EXPECT_EQ(count_of(gateway, "Delete"), 2u);
}

TEST(Upnp, NoRouterAtTheAddressIsState1AndCommandsDoNothing) {
    std::string closed;
    {
        // The gateway ends with this block, so nothing answers at its address any more.
        kv3test::FakeGateway gone("8.8.8.8");
        closed = gone.root_url();
    }
    UpnpHandle h = upnp_start(27930, closed, 2000);
    ASSERT_EQ(settled_state(h), 1);
    upnp_command(h, kUpnpAdd);
    upnp_stop(h);
    UpnpHandle none;
    EXPECT_EQ(upnp_status(none).state, 1);
    upnp_stop(none);
}

// Holds the worker's search where it is until the test lets it go.
struct SearchGate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    // Runs on the worker's thread. The flags keep what was signalled, so it does not matter which
    // side arrives first.
    void pass() {
        std::unique_lock<std::mutex> g(lock);
        entered = true;
        changed.notify_all();
        changed.wait(g, [this] { return released; });
    }
    void wait_entered() {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> g(lock);
        released = true;
        changed.notify_all();
    }
};

TEST(Upnp, AStopDuringTheSearchLetsTheWorkerEndWithoutAskingTheRouterMore) {
    kv3test::FakeGateway gateway("8.8.8.8");
    SearchGate gate;
    set_upnp_search_hook([&gate] { gate.pass(); });
    // Clears the hook also when an ASSERT returns early. Declared after gate, it is destroyed
    // before the gate the hook refers to.
    struct Unhook {
        ~Unhook() { set_upnp_search_hook({}); }
    } unhook;
    UpnpHandle h = upnp_start(27930, gateway.root_url(), 2000);
    const UpnpHandle worker = h;  // the test's own look at the worker once the owner let go
    gate.wait_entered();
    upnp_command(h, kUpnpAdd);  // asked for while the search runs
    // The search holds the worker: the owner's wait ends and the worker goes on alone.
    upnp_stop(h);
    EXPECT_EQ(h, nullptr);
    // The one-second wait ran out, so upnp_stop detached the thread instead of joining it.
    EXPECT_FALSE(worker->thread.joinable());
    EXPECT_EQ(upnp_status(worker).state, 0);
    gate.release();
    {
        std::unique_lock<std::mutex> g(worker->lock);
        // A bound so that a worker that does not end fails the test instead of
        // hanging it; the worker's own renewal wait is half an hour.
        ASSERT_TRUE(worker->wake.wait_for(g, std::chrono::seconds(60), [&] { return worker->done; }));
        EXPECT_TRUE(worker->commands.empty());
    }
    // The router was found, but neither asked for its address nor for a mapping.
    EXPECT_EQ(upnp_status(worker).state, 2);
    EXPECT_EQ(gateway.external_asked, 0);
    EXPECT_TRUE(gateway.actions().empty());
    EXPECT_FALSE(worker->mapped);
    EXPECT_EQ(worker->router, nullptr);
}

}  // namespace
}  // namespace sdlfe
