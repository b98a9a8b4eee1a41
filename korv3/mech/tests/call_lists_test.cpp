// The mission's old call lists: only their four addresses have one, and a
// run calls each listed object once, in order, leaving the list empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/mech/call_lists.h"

namespace {

// Logs its name on each call. With again set, it also adds itself back from inside call(), which
// changes the list while it is being run. The log is held by reference and must outlive the
// recorder.
struct Recorder : korv3::ListedCall {
    Recorder(std::vector<std::string>& into, std::string called) : log(into), name(std::move(called)) {}
    void call() override {
        log.push_back(name);
        if (again != nullptr) korv3::call_list_add(*again, this);
    }
    std::vector<std::string>& log;
    std::string name;
    korv3::CallList* again = nullptr;
};

TEST(CallLists, OnlyTheFourOldAddressesHaveAList) {
    // The refused addresses include near misses: 0x00603f98 lies 8 above a listed one, 0x00604070
    // and 0x00604080 lie 8 to either side of another.
    const struct {
        std::uint32_t address;
        bool listed;
    } cases[] = {{0x00603f90, true},  {0x00604038, true},  {0x00604048, true}, {0x00604078, true},
                 {0x00603f98, false}, {0x00604070, false}, {0x0, false},       {0x00604080, false}};
    for (const auto& c : cases) {
        korv3::CallList* list = korv3::call_list_for(c.address);
        EXPECT_EQ(list != nullptr, c.listed) << std::hex << c.address;
        if (list != nullptr) {
            EXPECT_EQ(korv3::call_list_for(c.address), list) << "made once";
        }
    }
    EXPECT_NE(korv3::call_list_for(0x00603f90), korv3::call_list_for(0x00604038));
}

TEST(CallLists, ARunCallsEachObjectOnceInOrderAndEmptiesTheList) {
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b");
    korv3::CallList& list = *korv3::call_list_for(0x00604048);
    korv3::call_list_add(list, &a);
    korv3::call_list_add(list, &b);
    // A null entry must not be called or counted; the log and the size checked below would show
    // it.
    korv3::call_list_add(list, nullptr);
    b.again = &list;
    korv3::call_list_run(list);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(list.entries.size(), 1u) << "what a call adds waits for the next run";
    // Without this, b would add itself once more and the list could not end empty, which matters
    // because the same list is returned for this address each time.
    b.again = nullptr;
    korv3::call_list_run(list);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_TRUE(list.entries.empty());
}

}  // namespace
