/*
 * Checks how the network's transport and its router worker are started, reported and stopped, over
 * real sockets on the loopback address. `make_transport` fills a `NetHolders`, `net_reach` reads
 * the addresses from it and `stop_network` empties it again. A fake gateway plays the router where
 * a worker is wanted, so no real one is asked.
 */
#include "sdlfe/session/net_platform.h"

#include <gtest/gtest.h>

#include "sdlfe/net/tests/fake_gateway.h"
#include "sdlfe/startup/args.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

// Port 0 lets the system pick a free port, so the tests don't collide with each other or with a
// running game.
Args loopback_args() {
    Args args;
    args.net_bind = "127.0.0.1";
    args.net_port = 0;
    args.net_discovery = -1;
    return args;
}

TEST(NetPlatform, BeforeAnyTransportTheReachIsTheDefaultPortWithoutWorker) {
    NetHolders holders;
    const korv3::Engine::NetReach reach = net_reach(holders, loopback_args());
    // The port asked for is 0, yet the default is reported while no socket is bound.
    EXPECT_EQ(reach.port, 27930);
    EXPECT_EQ(reach.state, 1);
    EXPECT_EQ(reach.lan, "127.0.0.1:27930");
    EXPECT_EQ(reach.internet, "");
}

TEST(NetPlatform, ALoopbackBindStartsNoWorkerAndSaysItsBoundPort) {
    NetHolders holders;
    const Args args = loopback_args();
    testing::internal::CaptureStdout();
    ASSERT_NE(make_transport(holders, args), nullptr);
    // Read back from the transport, since the system chose it.
    const std::string port = std::to_string(holders.transport->bound_port());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: network: up on UDP port " + port + "\n");
    EXPECT_EQ(holders.worker, nullptr);
    const korv3::Engine::NetReach reach = net_reach(holders, args);
    EXPECT_EQ(reach.lan, "127.0.0.1:" + port);
    EXPECT_EQ(reach.state, 1);
    open_port(holders, true);  // no worker: nothing
    stop_network(holders);
    EXPECT_EQ(holders.transport, nullptr);
}

TEST(NetPlatform, ATakenPortFallsBackToAFreeOne) {
    NetHolders first;
    ASSERT_NE(make_transport(first, loopback_args()), nullptr);
    Args args = loopback_args();
    // `first` still holds this port, so the second bind to it must fail before the fallback.
    args.net_port = first.transport->bound_port();
    NetHolders second;
    testing::internal::CaptureStdout();
    ASSERT_NE(make_transport(second, args), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(second.transport->bound_port(), first.transport->bound_port());
}

TEST(NetPlatform, TheLanOptionSetsTheSearchTarget) {
    struct Case {
        const char* lan;
        const char* host;
        std::int32_t port;
    };
    // Without a colon the port is 27931; with one, the text after it counts, so an empty text
    // gives 0 and not the default.
    for (const Case& c :
         {Case{"192.168.1.255", "192.168.1.255", 27931}, Case{"192.168.1.255:28000", "192.168.1.255", 28000},
          Case{"10.0.0.9:", "10.0.0.9", 0}}) {
        NetHolders holders;
        Args args = loopback_args();
        args.net_lan = c.lan;
        testing::internal::CaptureStdout();
        ASSERT_NE(make_transport(holders, args), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(holders.transport->state().lan_target_host, c.host);
        EXPECT_EQ(holders.transport->state().lan_target_port, c.port);
    }
}

TEST(NetPlatform, ARouterAddressStartsTheWorkerWhoseOutsideAddressIsReported) {
    kv3test::FakeGateway gateway("8.8.8.8");
    NetHolders holders;
    Args args = loopback_args();
    // Naming the router's address starts a worker even on a loopback bind.
    args.net_upnp = gateway.root_url();
    testing::internal::CaptureStdout();
    ASSERT_NE(make_transport(holders, args), nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(holders.worker, nullptr);
    // The worker finds the outside address in its own time, so the reach is read only once its
    // state has left 0.
    ASSERT_TRUE(kv3test::wait_until([&holders] { return upnp_status(holders.worker).state != 0; }));
    const std::string port = std::to_string(holders.transport->bound_port());
    const korv3::Engine::NetReach reach = net_reach(holders, args);
    EXPECT_EQ(reach.state, 2);
    EXPECT_EQ(reach.lan, "127.0.0.1:" + port);
    EXPECT_EQ(reach.internet, "8.8.8.8:" + port);
    open_port(holders, true);
    // A stop goes ahead of commands still queued, so the mapping is made before the stop is asked.
    ASSERT_TRUE(kv3test::wait_until([&gateway] { return !gateway.actions().empty(); }));
    stop_network(holders);
    EXPECT_EQ(holders.worker, nullptr);
    const auto actions = gateway.actions();
    // The stop removes the mapping before it returns: both actions are there without another wait.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].rfind("Add 3600 " + port, 0), 0u);
    EXPECT_EQ(actions[1], "Delete " + port);
}

}  // namespace
}  // namespace sdlfe
