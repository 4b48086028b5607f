// The start-up recovery of the save folder over any leftovers: notes,
// decisions, pending files, temporaries, folders and links in any names,
// damaged or planted. After it, a complete file changes only as a note in
// the shape the slot writes make allows (named after its first file, which
// it renames; every file of that file's slot; a removal only of that slot's
// picture; no new file that is a folder or a link), or as a note or a
// decision of a slot's record settles by the order the writes rename in
// (its slot's new files put in place, its snapshot and picture taken away),
// or as a slot's new record and snapshot without a note take its picture
// away; only the forms the slot writes make are gone otherwise, and nothing
// outside the folder is touched. Input: entries of
//   kind (bit 0-1: 0 and 3 a file, 1 a folder, 2 a link to "../outside.sav"),
//   name length (1 byte), name, content length (2 bytes, low first), content
// written into "save/" of the game folder; a name with a NUL, a separator,
// "." or ".." is skipped.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/file/data_path.h"
#include "fuzz_target.h"
#include "talk/save_slots.h"
#include "writers/read_file.h"

namespace {

namespace slots = VeskGameSDK4th::GameLibrary::save_slots;

constexpr const char* kOutside = "outside.sav";
constexpr const char* kOutsideText = "the settings of another game";

struct Entry {
  int kind = 0;  // 0 file, 1 folder, 2 link
  std::string content;
};
using Listing = std::map<std::string, Entry>;

// Every name of the folder, folders and links too (ListFiles gives only
// what reads as a file).
Listing ListFolder(const std::string& folder) {
  Listing names;
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) paths.push_back(entry.path().string());
  for (const std::string& path : paths) {
    const std::string name = path.substr(path.rfind('/') + 1);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    Entry entry;
    if (S_ISLNK(st.st_mode)) {
      char target[256];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      entry.kind = 2;
      entry.content.assign(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = 1;
    } else {
      const vesk_fuzz::Bytes bytes = vesk_test::ReadBytes(path);
      entry.content.assign(bytes.begin(), bytes.end());
    }
    names[name] = entry;
  }
  return names;
}

bool operator==(const Entry& a, const Entry& b) { return a.kind == b.kind && a.content == b.content; }

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The forms a slot write leaves: a pending file or a note of a slot name,
// or a temporary ".tmp_<pid>_<n>".
bool IsWriteLeftover(const std::string& name) {
  for (const char* suffix : {".new", ".commit", ".settle"})
    if (EndsWith(name, suffix) && slots::IsSlotFileName(name.substr(0, name.size() - std::string(suffix).size())))
      return true;
  if (name.compare(0, 5, ".tmp_") != 0) return false;
  const std::size_t bar = name.find('_', 5);
  return bar != std::string::npos && bar > 5 && bar + 1 < name.size() &&
         name.find_first_not_of("0123456789", 5) == bar && name.find_first_not_of("0123456789", bar + 1) == std::string::npos;
}

// The slot number of a slot file's name ("001" of "save001s.sav"), or empty.
std::string SlotOf(const std::string& name) {
  if (!slots::IsSlotFileName(name)) return {};
  std::string number = name.substr(4, name.size() - 8);  // without "save" and ".sav" or ".bmp"
  if (number.back() == 's') number.pop_back();
  return number;
}

// What the notes of the folder may do: rename a file from its ".new", or
// remove it.
struct Allowed {
  std::set<std::string> renamed;
  std::set<std::string> removed;
};

bool AllowAsWritten(const std::string& noteName, const std::string& text, const Listing& before, Allowed* allowed) {
  if (text.empty() || text.back() != '\n') return false;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() % 2 != 0 || lines[0].empty() || noteName != lines[1] + ".commit") return false;
  const std::string slot = SlotOf(lines[1]);
  if (slot.empty()) return false;
  Allowed own;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    const std::string& pending = lines[i];
    const std::string& target = lines[i + 1];
    if (SlotOf(target) != slot) return false;
    if (pending.empty() && !EndsWith(target, ".bmp")) return false;
    if (!pending.empty() && pending != target + ".new") return false;
    if (const auto there = before.find(pending); !pending.empty() && there != before.end() && there->second.kind != 0)
      return false;
    (pending.empty() ? own.removed : own.renamed).insert(target);
  }
  allowed->renamed.insert(own.renamed.begin(), own.renamed.end());
  allowed->removed.insert(own.removed.begin(), own.removed.end());
  return true;
}

// A note the slot writes cannot carry out as it stands is settled by the
// order they rename in: a record's note may put its slot's new files in
// place, and take the snapshot and the picture away rather than leave them
// beside another save's record; a snapshot's note changes nothing.
void AllowSettling(const std::string& noteName, Allowed* allowed) {
  const std::string first = noteName.substr(0, noteName.size() - std::string(".commit").size());
  if (!slots::IsSlotFileName(first) || EndsWith(first, ".bmp") || EndsWith(first, "s.sav")) return;
  const std::string slot = "save" + SlotOf(first);
  allowed->renamed.insert({slot + ".sav", slot + "s.sav", slot + ".bmp"});
  allowed->removed.insert({slot + "s.sav", slot + ".bmp"});
}

// A note adds what it says when it has the shape a slot write gives it and
// the new files it names that are there are files; and, as any other, what
// settling it may do (it may stand beside its group's new files otherwise
// than its writes leave them).
void Allow(const std::string& noteName, const std::string& text, const Listing& before, Allowed* allowed) {
  AllowAsWritten(noteName, text, before, allowed);
  AllowSettling(noteName, allowed);
}

// A slot's new record and snapshot without their note: its picture may have
// been renamed before the note was lost, and goes.
void AllowNoteless(const Listing& before, Allowed* allowed) {
  for (const auto& [name, entry] : before) {
    if (entry.kind != 0 || !EndsWith(name, ".sav.new") || EndsWith(name, "s.sav.new")) continue;
    const std::string slot = name.substr(0, name.size() - std::string(".sav.new").size());
    const auto snapshot = before.find(slot + "s.sav.new");
    if (slots::IsSlotFileName(slot + ".sav") && snapshot != before.end() && snapshot->second.kind == 0)
      allowed->removed.insert(slot + ".bmp");
  }
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return;
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  const std::string save = folder.Path() + "/save";
  ::mkdir(save.c_str(), 0777);
  folder.Write(kOutside, vesk_fuzz::ToBytes(kOutsideText));
  folder.Write("other/save001.sav", vesk_fuzz::ToBytes(kOutsideText));
  folder.Write("other/save001.sav.new", vesk_fuzz::ToBytes(kOutsideText));
  std::size_t at = 0;
  for (int count = 0; count < 32 && at + 2 <= size; ++count) {
    const int kind = data[at] & 3;
    const std::size_t nameSize = data[at + 1];
    at += 2;
    std::string name(reinterpret_cast<const char*>(data + at), std::min(nameSize, size - at));
    at += name.size();
    std::size_t contentSize = 0;
    if (at + 2 <= size) contentSize = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
    at = std::min(at + 2, size);
    const std::string content(reinterpret_cast<const char*>(data + at), std::min(contentSize, size - at));
    at += content.size();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
      continue;
    const std::string path = save + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) continue;
    if (kind == 1)
      ::mkdir(path.c_str(), 0777);
    else if (kind == 2)
      static_cast<void>(::symlink("../outside.sav", path.c_str()));
    else
      folder.Write("save/" + name, vesk_fuzz::ToBytes(content));
  }
  const Listing before = ListFolder(save);
  const Listing outsideBefore = ListFolder(folder.Path());
  const Listing otherBefore = ListFolder(folder.Path() + "/other");
  Allowed allowed;
  for (const auto& [name, entry] : before) {
    if (entry.kind == 0 && EndsWith(name, ".commit")) Allow(name, entry.content, before, &allowed);
    // A decision, damaged or not (a link too), settles its write.
    if (entry.kind != 1 && EndsWith(name, ".settle"))
      AllowSettling(name.substr(0, name.size() - std::string(".settle").size()) + ".commit", &allowed);
  }
  AllowNoteless(before, &allowed);

  slots::RecoverSaveFolder("save");

  const Listing after = ListFolder(save);
  // A file may take its pending file's content when a note renames it.
  auto tookPending = [&](const std::string& name, const Entry& now) {
    const auto pending = before.find(name + ".new");
    return allowed.renamed.count(name) != 0 && pending != before.end() && now == pending->second;
  };
  for (const auto& [name, entry] : before) {
    const auto now = after.find(name);
    if (now != after.end() && now->second == entry) continue;
    // A leftover of a write may go, and a file a note removes; anything else
    // stays as it was.
    if (now == after.end() && (IsWriteLeftover(name) || allowed.removed.count(name) != 0)) continue;
    if (now != after.end() && tookPending(name, now->second)) continue;
    __builtin_trap();
  }
  for (const auto& [name, entry] : after)
    if (before.count(name) == 0 && !tookPending(name, entry)) __builtin_trap();
  // Nothing outside the folder.
  if (!(ListFolder(folder.Path()).size() == outsideBefore.size()) || !(ListFolder(folder.Path() + "/other") == otherBefore))
    __builtin_trap();
  for (const auto& [name, entry] : outsideBefore)
    if (name != "save" && !(ListFolder(folder.Path()).at(name) == entry)) __builtin_trap();
  // Pending files stay only for a note or a decision that stays (a folder
  // in their place is no file the writes made).
  bool noteLeft = false;
  for (const auto& [name, entry] : after)
    noteLeft |= (EndsWith(name, ".commit") || EndsWith(name, ".settle")) && IsWriteLeftover(name);
  for (const auto& [name, entry] : after)
    if (!noteLeft && entry.kind != 1 && EndsWith(name, ".new") && IsWriteLeftover(name)) __builtin_trap();
}

// One entry of the input format above.
vesk_fuzz::Bytes SaveRecoveryEntry(int kind, const std::string& name, const std::string& content) {
  vesk_fuzz::Bytes out = {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(name.size())};
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(static_cast<std::uint8_t>(content.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(content.size() >> 8));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  auto join = [](std::initializer_list<vesk_fuzz::Bytes> parts) {
    vesk_fuzz::Bytes out;
    for (const vesk_fuzz::Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::string note = "save001.sav.new\nsave001.sav\nsave001s.sav.new\nsave001s.sav\nsave001.bmp.new\nsave001.bmp\n";
  return {
      // A kill after the first rename of a slot written with its picture.
      join({SaveRecoveryEntry(0, "save001.sav", "new record"), SaveRecoveryEntry(0, "save001s.sav", "old snapshot"),
            SaveRecoveryEntry(0, "save001.bmp", "old picture"), SaveRecoveryEntry(0, "save001s.sav.new", "new snapshot"),
            SaveRecoveryEntry(0, "save001.bmp.new", "new picture"), SaveRecoveryEntry(0, "save001.sav.commit", note)}),
      // A kill before the note, beside the settings and a temporary file.
      join({SaveRecoveryEntry(0, "save002.sav", "old"), SaveRecoveryEntry(0, "save002.sav.new", "new"),
            SaveRecoveryEntry(0, "cfg.sav", "settings"), SaveRecoveryEntry(0, "read.sav", "marks"),
            SaveRecoveryEntry(0, ".tmp_999999999_1", "half")}),
      // A slot written without its picture, killed before the removal.
      join({SaveRecoveryEntry(0, "save003.sav", "new"), SaveRecoveryEntry(0, "save003.bmp", "old picture"),
            SaveRecoveryEntry(0, "save003.sav.commit", "save003.sav.new\nsave003.sav\n\nsave003.bmp\n")}),
      // A folder where a new file of a whole note is expected.
      join({SaveRecoveryEntry(0, "save005.sav", "old"), SaveRecoveryEntry(0, "save005s.sav", "old snapshot"),
            SaveRecoveryEntry(1, "save005.sav.new", ""), SaveRecoveryEntry(0, "save005s.sav.new", "new snapshot"),
            SaveRecoveryEntry(0, "save005.sav.commit", "save005.sav.new\nsave005.sav\nsave005s.sav.new\nsave005s.sav\n")}),
      // A kill after the picture's rename, then a note cut short.
      join({SaveRecoveryEntry(0, "save006.sav", "old"), SaveRecoveryEntry(0, "save006s.sav", "old snapshot"),
            SaveRecoveryEntry(0, "save006.bmp", "new picture"), SaveRecoveryEntry(0, "save006.sav.new", "new"),
            SaveRecoveryEntry(0, "save006s.sav.new", "new snapshot"),
            SaveRecoveryEntry(0, "save006.sav.commit", "save006.sav.new\nsave006.sav\nsave006s.sav.new\nsave0")}),
      // A start killed once it wrote down how it settles a save whose
      // snapshot's new copy is a folder.
      join({SaveRecoveryEntry(0, "save007.sav", "old"), SaveRecoveryEntry(0, "save007s.sav", "old snapshot"),
            SaveRecoveryEntry(0, "save007.bmp", "new picture"), SaveRecoveryEntry(0, "save007.sav.new", "new"),
            SaveRecoveryEntry(1, "save007s.sav.new", ""),
            SaveRecoveryEntry(0, "save007.sav.commit",
                              "save007.sav.new\nsave007.sav\nsave007s.sav.new\nsave007s.sav\nsave007.bmp.new\nsave007.bmp\n"),
            SaveRecoveryEntry(0, "save007.sav.settle",
                              "finish\nsave007s.sav.new is a folder\nnew save007.bmp\nwaiting save007.sav\nlost "
                              "save007s.sav\nwithout save007s.sav\n")}),
      // A save's new record and snapshot whose note is gone, beside a picture.
      join({SaveRecoveryEntry(0, "save008.sav", "old"), SaveRecoveryEntry(0, "save008s.sav", "old snapshot"),
            SaveRecoveryEntry(0, "save008.bmp", "a picture"), SaveRecoveryEntry(0, "save008.sav.new", "new"),
            SaveRecoveryEntry(0, "save008s.sav.new", "new snapshot")}),
      // A folder and a link where files are expected.
      join({SaveRecoveryEntry(1, "save004s.sav", ""), SaveRecoveryEntry(0, "save004s.sav.new", "new"),
            SaveRecoveryEntry(2, "save004.sav.new", ""), SaveRecoveryEntry(0, "save004.sav", "old"),
            SaveRecoveryEntry(0, "save004.sav.commit", "save004.sav.new\nsave004.sav\nsave004s.sav.new\nsave004s.sav\n")}),
  };
}

}  // namespace

VESK_FUZZ_TARGET(save_recovery, Run, Seeds)
