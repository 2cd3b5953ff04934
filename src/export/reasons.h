// Why a card is written as damaged, and why a deck is not written at all:
// each a short code for programs (the JSON's "code") and the words for
// people (standard error, --print, the JSON's "message"). Every reason has
// its one row in one of the two tables here; a new reason is a new row.
#pragma once

#include <cstdint>

#include "deck/deck.h"

namespace exporting {

struct Reason {
    const char* Code;
    const char* Message;
};

// ==== damaged cards ==========================================================

// What the export finds itself as it reads a card, beside the deck library's
// deck::CardDamage.
enum class CardFault : uint8_t {
    None,
    TextUnread,    // a read of the text failed before its end (the disk, not the deck)
    BitmapShort,   // an MGC bitmap whose bytes do not fill its width and height
};

struct DamageRow {
    deck::CardDamage Damage;  // the deck library's reason, or None for a row of the export's own
    CardFault Fault;          // the export's own reason, or None for a row of the deck library's
    Reason Said;
};

// clang-format off
inline constexpr DamageRow DamageTable[] = {
    // the deck library's reasons (deck::CardDamage)
    {deck::CardDamage::IntoIndex,     CardFault::None, {"offset-in-index", "its offset lies in the header or the index"}},
    {deck::CardDamage::PastEnd,       CardFault::None, {"offset-past-end", "its offset lies past the end of the file"}},
    {deck::CardDamage::ObjectUnsized, CardFault::None, {"object-unsized", "its picture's object could not be walked to its end; its text is not read"}},
    {deck::CardDamage::TextPastData,  CardFault::None, {"text-past-data", "its text's length runs into the next card"}},
    {deck::CardDamage::TextPastEnd,   CardFault::None, {"text-past-end", "its text is cut short by the end of the file"}},
    // the export's own
    {deck::CardDamage::None, CardFault::TextUnread,   {"text-unread", "its text could not be read in full"}},
    {deck::CardDamage::None, CardFault::BitmapShort,  {"bitmap-short", "its bitmap's bytes do not fill its width and height"}},
};
// clang-format on

// A reason the table has no row for yet.
inline constexpr Reason OtherDamage = {"damaged", "it is damaged"};

// The row of a reason; never null for a reason that is not None.
constexpr const Reason* damageReason(deck::CardDamage damage) {
    if (damage == deck::CardDamage::None) return nullptr;
    for (const DamageRow& row : DamageTable)
        if (row.Fault == CardFault::None && row.Damage == damage) return &row.Said;
    return &OtherDamage;
}
constexpr const Reason* damageReason(CardFault fault) {
    if (fault == CardFault::None) return nullptr;
    for (const DamageRow& row : DamageTable)
        if (row.Damage == deck::CardDamage::None && row.Fault == fault) return &row.Said;
    return &OtherDamage;
}

// ==== decks not written ======================================================

enum class DeckFault : uint8_t {
    NameTooLong,
    NotFound,
    NotRegularFile,
    CannotOpen,  // any other failure of the open; the message gains the system's reason
    Interrupted,
    NotCardFile,
    ReadFailed,
    NoMemory,
};

struct DeckFaultRow {
    DeckFault Fault;
    Reason Said;
};

// clang-format off
inline constexpr DeckFaultRow DeckFaultTable[] = {
    {DeckFault::NameTooLong,    {"name-too-long", "name too long"}},
    {DeckFault::NotFound,       {"not-found", "cannot open it for reading (no such card file)"}},
    {DeckFault::NotRegularFile, {"not-regular-file", "cannot open it for reading (not a regular file)"}},
    {DeckFault::CannotOpen,     {"cannot-open", "cannot open it for reading"}},
    {DeckFault::Interrupted,    {"interrupted", "cannot open it for reading (interrupted every time it was tried)"}},
    {DeckFault::NotCardFile,    {"not-a-card-file", "not a card file (no MGC or RRG signature)"}},
    {DeckFault::ReadFailed,     {"read-failed", "cannot read it (a read of the file failed)"}},
    {DeckFault::NoMemory,       {"no-memory", "out of memory loading the index"}},
};
// clang-format on

constexpr const Reason& deckFaultReason(DeckFault fault) {
    for (const DeckFaultRow& row : DeckFaultTable)
        if (row.Fault == fault) return row.Said;
    return DeckFaultTable[0].Said;
}

}  // namespace exporting
