/*
 * Holds the fixed table of checks and answers questions about it by name. Checks() exposes the
 * rows in table order, and FindCheck turns a name into a pointer to its row. FoundByPlaying builds
 * on FindCheck twice and compares the two rows' positions, so the table's order carries meaning as
 * well as its contents. Everything is constant data, so no call depends on an earlier one.
 */
#include "tools/analysis/checks.h"

#include "tools/analysis/diagnostics.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

// Row order is part of the logic: FoundByPlaying counts the row "start-error" and every row after
// it as found by playing, so a new check has to go on the right side of that row. Names should
// stay unique, since a lookup stops at the first match. The array's size is deduced from the rows,
// so adding one needs no count changed.
constexpr std::array kChecks = {
    // The files and their bytes.
    CheckInfo{"missing-table", Severity::kError, "The move table cannot be opened or read."},
    CheckInfo{"byte-order-mark", Severity::kError,
              "A file starts with a byte-order mark, which the reader takes as text."},
    CheckInfo{"lf-line-ends", Severity::kError, "Lines end in LF alone, which does not end a line for the reader."},
    CheckInfo{"ctrl-z", Severity::kWarning, "A Ctrl-Z ends the table early: what follows is never read."},
    CheckInfo{"invalid-cp932", Severity::kWarning, "Bytes that are not CP932 show as replacement characters."},
    // Records and their fields.
    CheckInfo{"id-blank", Severity::kWarning, "An id has a blank at one end, and ids are compared byte for byte."},
    CheckInfo{"duplicate-id", Severity::kWarning, "Several records have one id: the last that loads is shown."},
    CheckInfo{"missing-detail", Severity::kError, "A record's detail text cannot be read."},
    CheckInfo{"windows-name", Severity::kWarning,
              "A detail id names another file on Windows, or none: a backslash, a character Windows forbids, a "
              "folder's name that ends in a dot or blank."},
    CheckInfo{"windows-case", Severity::kWarning,
              "Two detail ids differ only in case, and name one file on Windows."},
    CheckInfo{"utf8-name", Severity::kNote,
              "A detail text is found by the UTF-8 name a folder copied from Windows gives it, not its CP932 bytes."},
    CheckInfo{"cp932-name", Severity::kNote,
              "A detail text's file is named by its CP932 bytes, a name a copy to Windows may not keep."},
    CheckInfo{"missing-mend", Severity::kError, "A record ends without \"mend\": its missing entries read \"last\"."},
    CheckInfo{"empty-name", Severity::kWarning, "An entry has an empty name, so the reader cannot take it."},
    CheckInfo{"misspelt-mend", Severity::kError,
              "An entry's name is \"mend\" slipped, so the reader takes it as an entry and reads on."},
    CheckInfo{"unread-entry", Severity::kError, "A record has entries past the tenth, which the reader never reads."},
    CheckInfo{"no-record", Severity::kError, "No record has an entry's target, so taking it changes nothing."},
    CheckInfo{"same-alternate", Severity::kNote,
              "An entry that only tests its event has its usual target as its alternate."},
    CheckInfo{"no-ending", Severity::kError, "No move ends the story."},
    // Event codes.
    CheckInfo{"bad-event-code", Severity::kError, "An event code's key is not a number: taking the entry fails."},
    CheckInfo{"full-event", Severity::kWarning,
              "An event number is above 10: taking the entry shows \"full event!!\"."},
    CheckInfo{"event-below-one", Severity::kWarning, "An event number is below 1, so it is never recorded."},
    CheckInfo{"aliased-event", Severity::kWarning,
              "Two keys name one event number, and only the last recorded counts."},
    CheckInfo{"unused-event", Severity::kWarning, "An event is recorded, but no entry's target depends on it."},
    CheckInfo{"never-recorded", Severity::kWarning, "An event is tested, but no entry records it, so it never ends."},
    CheckInfo{"flag-case", Severity::kWarning, "An event code's flag is \"E\", which records nothing: \"e\" does."},
    // Playing every choice.
    CheckInfo{"start-error", Severity::kError, "Start-up raises an error."},
    CheckInfo{"no-start", Severity::kError, "No record has move id '000', so start-up shows nothing."},
    CheckInfo{"choice-error", Severity::kError, "Taking an entry raises an error."},
    CheckInfo{"stuck-choice", Severity::kWarning, "Taking an entry changes nothing: no record has its target."},
    CheckInfo{"full-event-reached", Severity::kWarning, "Taking an entry shows \"full event!!\"."},
    CheckInfo{"soft-lock", Severity::kError, "From a screen no ending can be reached, whatever the reader chooses."},
    CheckInfo{"no-way-out", Severity::kError,
              "An entry leads into a part of the story with no way out, from which no ending can be reached."},
    CheckInfo{"unreachable-move", Severity::kWarning, "A move can never be shown."},
    CheckInfo{"never-taken", Severity::kWarning, "An entry's usual or alternate target is never taken."},
    CheckInfo{"recorded-again", Severity::kWarning, "An entry records an event that has ended on every way to it."},
    CheckInfo{"no-change", Severity::kNote, "Taking an entry shows the same screen again."},
    CheckInfo{"ending-reached", Severity::kNote, "An ending can be reached."},
    CheckInfo{"ending-unreached", Severity::kWarning, "An ending is never reached, and what keeps it shut."},
};

}  // namespace

// The span views the table itself, not a copy, so it stays valid for the whole run. Pointers from
// FindCheck point into the same rows: the one for "ctrl-z" lies 3 past the span's start.
std::span<const CheckInfo> Checks() { return kChecks; }

// Decides by position in the table, with no flag on the row. "full-event" is at index 20, before
// "start-error" at 26, so it gives false; "full-event-reached" is at 30 and gives true.
bool FoundByPlaying(std::string_view name) {
  // This has to equal a row's name exactly. If that row is renamed alone, its lookup gives null
  // and the comparison below loses its boundary.
  constexpr std::string_view kFirstPlayed = "start-error";
  const CheckInfo* check = FindCheck(name);
  const CheckInfo* first = FindCheck(kFirstPlayed);
  // The null test comes first, so an unknown name gives false. Ordering the two pointers has
  // meaning only because both point into the one array.
  return check != nullptr && check >= first;
}

// A linear scan that compares names exactly, case included. The caller gets a pointer to a
// constant row it does not own, or null when no row has the name.
const CheckInfo* FindCheck(std::string_view name) {
  const auto it = std::find_if(kChecks.begin(), kChecks.end(), [name](const CheckInfo& c) { return c.name == name; });
  // The end test has to come before the dereference, as there is no row at end().
  return it == kChecks.end() ? nullptr : &*it;
}

}  // namespace velmora
