// What the program reads: events from the backend's source, and getch's
// keys on top of them, an extended key in two steps.
#include "console/console.h"

namespace con {

namespace {

EventSource Events = nullptr;
KeySource Keys = nullptr;  // behind Events when a backend gives keys alone
bool PendingScan = false;
uint8_t PendingCode = 0;

Event keyEvent(KeyEvent key) {
    Event event{};
    event.Kind = EventKind::Key;
    event.Key = key;
    return event;
}

Event fromKeySource() { return keyEvent(Keys()); }

}  // namespace

Event getEvent() {
    PendingScan = false;
    return Events ? Events() : keyEvent(KeyEvent{false, KEY_ESC});
}

int getch() {
    if (PendingScan) {
        PendingScan = false;
        return PendingCode;
    }
    // A character the PC has no code for is no key of its.
    auto noKey = [](const Event& e) { return e.Kind != EventKind::Key || (e.Key.Extended && e.Key.Code == 0); };
    Event event = getEvent();
    while (noKey(event)) event = getEvent();
    if (event.Key.Extended) {
        PendingScan = true;
        PendingCode = event.Key.Code;
        return 0;
    }
    return event.Key.Code;
}

void setEventSource(EventSource source) {
    Events = source;
    Keys = nullptr;
    PendingScan = false;
}

void setKeySource(KeySource source) {
    Keys = source;
    Events = source ? fromKeySource : nullptr;
    PendingScan = false;
}

}  // namespace con
