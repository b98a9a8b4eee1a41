#pragma once
// The four call lists the mission code runs empty by their old addresses
// after a load: objects that asked to be called once when the list next
// runs. Main thread only.

#include <cstdint>
#include <list>

namespace korv3 {

// An object on a call list; the run calls it once as it leaves the list.
class ListedCall {
public:
    virtual ~ListedCall() = default;
    virtual void call() = 0;
};

struct CallList {
    std::list<ListedCall*> entries;
};

// The list kept for one of the old addresses 0x00603f90, 0x00604038,
// 0x00604048 and 0x00604078, made on first use; none for any other address.
CallList* call_list_for(std::uint32_t address);

// Appends the object (not owned) to the list.
void call_list_add(CallList& list, ListedCall* object);

// Empties the list from its head: each entry is taken out, then its object
// called, so an object that adds itself again waits for the next run.
void call_list_run(CallList& list);

// The mission's call of an old list by its address: the list kept for it run
// empty; nothing for an address without one.
void call_list_run_at(std::uint32_t address);

}  // namespace korv3
