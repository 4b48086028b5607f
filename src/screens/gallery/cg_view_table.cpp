/*
 * Looks up places in the gallery's table, steps through it from picture to picture and picks the
 * image name to load. A place outside the table simply counts as unseen, so the walks may step
 * onto a picture or item that does not exist and correct the position on a later turn. The walks
 * inside one item hand over to the whole-table walks when that item has nothing seen. The only
 * state they change is the caller's Place, so a caller should keep its own copy until the walk
 * succeeds.
 */
#include "screens/gallery/cg_view_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/clamp.h"
#include "base/debug_trace.h"
#include "base/file/data_path.h"

namespace cg_view {

namespace {

// The categories the walks go through: those the gallery has, fewer when
// the table ends earlier.
int Categories(const CConfigData& config) { return std::clamp(config.GetCgViewCategoryNum(), 1, kCategoryCount); }

// Enough steps to visit every picture, item and category once, with room.
int PassLimit(const CConfigData& config) {
  // Empty categories cost a turn too, hence the category count. Doubling lets a walk that starts
  // mid-table wrap round and reach its own picture again. Six categories with two items of 3
  // pictures give 2 * (10 + 4 + 4) = 36 turns.
  std::int64_t steps = Categories(config) + 4;
  for (const CConfigData::CG_VIEW_ENTRY& e : config.GetCgViewTable())
    if (e.page >= 0 && e.page < kCategoryCount) steps += static_cast<std::int64_t>(e.items.size()) + 1;
  // The sum is kept in 64 bits so that doubling it cannot overflow before it is clamped to int.
  return VeskGameSDK4th::Base::ClampToInt(2 * steps);
}

const CConfigData::CG_VIEW_ENTRY* Entry(const CConfigData& config, int category, int item) {
  if (item < 0) return nullptr;
  return config.GetCgViewEntry(category, item);
}

}  // namespace

int PictureCount(const CConfigData& config, int category, int item) {
  const CConfigData::CG_VIEW_ENTRY* e = Entry(config, category, item);
  return e != nullptr ? static_cast<int>(e->items.size()) : -1;
}

int SeenCount(const CConfigData& config, int category, int item) {
  const CConfigData::CG_VIEW_ENTRY* e = Entry(config, category, item);
  if (e == nullptr) return 0;
  int seen = 0;
  for (const CConfigData::CG_VIEW_ITEM& picture : e->items)
    if (config.IsCgViewSeen(picture.id)) ++seen;
  return seen;
}

bool IsSeen(const CConfigData& config, const Place& place) {
  const CConfigData::CG_VIEW_ENTRY* e = Entry(config, place.category, place.item);
  // The range check comes before the indexing; the walks rely on it, since they pass picture
  // numbers of -1 or one past the end.
  if (e == nullptr || place.picture < 0 || place.picture >= static_cast<int>(e->items.size())) return false;
  return config.IsCgViewSeen(e->items[static_cast<std::size_t>(place.picture)].id);
}

void NoteUnshownPages(const CConfigData& config) {
  std::string native;
  const std::string& list = config.GetCgViewListName();
  // The resolved name goes into the report key, the listed name into the message; an unresolved
  // name stands for itself in the key.
  if (!VeskGameSDK4th::Base::File::ResolveExistingName(list, &native)) native = list;
  for (const CConfigData::CG_VIEW_ENTRY& e : config.GetCgViewTable()) {
    if (e.page >= 0 && e.page < kCategoryCount) continue;
    if (FirstReportOf("gallery category\n" + native + ":" + std::to_string(e.line)))
      MakerTrace("vesk: %s line %d: the gallery has no category %d (0 to %d); its pictures are not shown", list.c_str(),
                 e.line, e.page, kLastCategory);
  }
}

// Integer division truncates towards zero, so 0 items give -1 / 12 + 1 = 1 tab, 12 give 1 and 13
// give 2.
int PageTabCount(int items) { return (items - 1) / kCellsPerPage + 1; }

bool SelectItem(const CConfigData& config, Place& place) {
  place.picture = 0;
  if (IsSeen(config, place)) return true;
  return NextSeen(config, place);
}

bool NextInItem(const CConfigData& config, Place& place) {
  const int count = PictureCount(config, place.category, place.item);
  if (count < 0) return NextSeen(config, place);
  ++place.picture;
  // Two turns more than there are pictures, because the first may fall past the end. From picture
  // 2 of 3 the turns test 3, 0, 1, 2, so an item whose only seen picture is the current one
  // returns to it.
  for (int step = 0; step <= count + 1; ++step) {
    if (IsSeen(config, place)) return true;
    ++place.picture;
    if (place.picture >= count) place.picture = 0;
  }
  return NextSeen(config, place);
}

bool PrevInItem(const CConfigData& config, Place& place) {
  const int count = PictureCount(config, place.category, place.item);
  if (count < 0) return PrevSeen(config, place);
  --place.picture;
  for (int step = 0; step <= count + 1; ++step) {
    if (IsSeen(config, place)) return true;
    --place.picture;
    // From picture 0 of 3 the walk tests -1, then wraps to 2.
    if (place.picture < 0) place.picture = count - 1;
  }
  return PrevSeen(config, place);
}

bool NextSeen(const CConfigData& config, Place& place) {
  const int categories = Categories(config);
  ++place.picture;
  for (int step = PassLimit(config); step > 0; --step) {
    if (IsSeen(config, place)) return true;
    ++place.picture;
    // A missing item has a count of -1, which any picture number here exceeds, so the walk moves
    // past it in one turn.
    if (place.picture >= PictureCount(config, place.category, place.item)) {
      ++place.item;
      place.picture = 0;
    }
    if (place.item >= config.GetCgViewCgNum(place.category)) {
      ++place.category;
      place.item = 0;
    }
    if (place.category >= categories || place.category < 0) place = Place{};
  }
  return false;
}

bool PrevSeen(const CConfigData& config, Place& place) {
  --place.picture;
  for (int step = PassLimit(config); step > 0; --step) {
    const int count = PictureCount(config, place.category, place.item);
    // Pulls a picture number past the end back to the last one; for a missing or empty item it
    // becomes negative, which sends the walk to the item before.
    if (place.picture >= count) place.picture = count - 1;
    if (place.picture >= 0) {
      if (IsSeen(config, place)) return true;
      --place.picture;
      continue;
    }
    --place.item;
    if (place.item < 0) {
      place.category = kLastCategory;
      place.item = config.GetCgViewCgNum(kLastCategory) - 1;
    }
    // An empty last category leaves no item to stand on.
    if (place.item < 0) return false;
    place.picture = PictureCount(config, place.category, place.item) - 1;
  }
  return false;
}

std::string SwapTitleVersion(const std::string& name, int titleReturnMark) {
  static const char* const kFirst[] = {"cg\\cg_001_016_005.bmp", "cg\\cg_001_020_003.bmp", "cg\\cg_004_003_005.bmp",
                                       "cg\\cg_004_003_006.bmp", "cg\\cg_010_002_006.bmp", "cg\\cg_010_003_006.bmp",
                                       "cg\\cg_010_006_004.bmp"};
  static const char* const kSecond[] = {"cg\\cg_001_016_105.bmp", "cg\\cg_001_020_103.bmp", "cg\\cg_004_003_105.bmp",
                                        "cg\\cg_004_003_106.bmp", "cg\\cg_010_002_106.bmp", "cg\\cg_010_003_106.bmp",
                                        "cg\\cg_010_006_104.bmp"};
  // Index of the first digit in the last number group: cg\cg_001_016_005.bmp becomes
  // cg\cg_001_016_105.bmp for mark 1, and the reverse for mark 0. Other marks leave the name
  // alone. A name must match a list entry exactly, which also guarantees that this index exists.
  constexpr std::size_t kVersionAt = 14;
  const char* const* from = titleReturnMark == 1 ? kFirst : titleReturnMark == 0 ? kSecond : nullptr;
  if (from == nullptr) return name;
  for (int i = 0; i < 7; ++i)
    if (name == from[i]) {
      std::string swapped = name;
      swapped[kVersionAt] = titleReturnMark == 1 ? '1' : '0';
      return swapped;
    }
  return name;
}

std::string PictureName(const CConfigData& config, const Place& place, int titleReturnMark) {
  const CConfigData::CG_VIEW_ENTRY* e = Entry(config, place.category, place.item);
  if (e == nullptr || place.picture < 0 || place.picture >= static_cast<int>(e->items.size())) return std::string();
  return SwapTitleVersion(e->items[static_cast<std::size_t>(place.picture)].name, titleReturnMark);
}

}  // namespace cg_view
