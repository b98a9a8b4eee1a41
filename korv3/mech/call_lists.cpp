#include "korv3/mech/call_lists.h"

#include <array>
#include <memory>

namespace korv3 {
namespace {

constexpr std::array<std::uint32_t, 4> kListAddresses = {0x00603f90, 0x00604038, 0x00604048, 0x00604078};

std::array<std::unique_ptr<CallList>, kListAddresses.size()>& lists() {
    static std::array<std::unique_ptr<CallList>, kListAddresses.size()> kept;
    return kept;
}

}  // namespace

CallList* call_list_for(std::uint32_t address) {
    for (std::size_t i = 0; i < kListAddresses.size(); ++i) {
        if (kListAddresses[i] != address) continue;
        std::unique_ptr<CallList>& list = lists()[i];
        if (list == nullptr) list = std::make_unique<CallList>();
        return list.get();
    }
    return nullptr;
}

void call_list_add(CallList& list, ListedCall* object) {
    if (object != nullptr) list.entries.push_back(object);
}

void call_list_run(CallList& list) {
    // Differs from the old game: an object listed again by its own call ran again, without end.
    // What a call lists waits for the next run.
    std::list<ListedCall*> run;
    run.swap(list.entries);
    while (!run.empty()) {
        ListedCall* object = run.front();
        run.pop_front();
        object->call();
    }
}

void call_list_run_at(std::uint32_t address) {
    if (CallList* list = call_list_for(address)) call_list_run(*list);
}

}  // namespace korv3
