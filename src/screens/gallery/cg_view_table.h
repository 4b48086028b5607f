// The CG table as the gallery and its viewer walk it: items of a category
// twelve to a page, and the seen pictures in table order. Every walk is
// bounded by one pass over the table, so a table with nothing seen ends the
// walk instead of looping.
#pragma once

#include <string>

#include "talk/config_data.h"

namespace cg_view {

using VeskGameSDK4th::GameLibrary::CConfigData;

constexpr int kCellsPerPage = 12;
constexpr int kColumns = 3;
constexpr int kPageTabs = 3;
// The category the walk back wraps to, and the one the gallery opens on.
constexpr int kLastCategory = 5;
// Categories 0 to 5: the table's later pages are not walked.
constexpr int kCategoryCount = kLastCategory + 1;

// A picture of the table: item `item` of category `category`, its picture
// `picture`.
struct Place {
  int category = 0;
  int item = 0;
  int picture = 0;
  bool operator==(const Place&) const = default;
};

// The number of pictures of an item; -1 when the item does not exist.
int PictureCount(const CConfigData& config, int category, int item);
int SeenCount(const CConfigData& config, int category, int item);
bool IsSeen(const CConfigData& config, const Place& place);
// Says once, naming the list's line, each entry whose page is no category
// of the gallery.
void NoteUnshownPages(const CConfigData& config);
// Page tabs shown for a category of n items (one for none).
int PageTabCount(int items);

// Each returns false when no seen picture was found (the place is then
// unspecified); a found place is always a seen picture.
// The item's first picture, or onward to the next seen one.
bool SelectItem(const CConfigData& config, Place& place);
// The next or previous seen picture of the same item, wrapping inside it; a
// missing item walks the table instead.
bool NextInItem(const CConfigData& config, Place& place);
bool PrevInItem(const CConfigData& config, Place& place);
// The next seen picture anywhere, past the end to the first of category 0.
bool NextSeen(const CConfigData& config, Place& place);
// The previous seen picture; before an item's first item, the last item of
// the last category.
bool PrevSeen(const CConfigData& config, Place& place);

// The picture's image name. A few pictures have a second version shown
// after the title has been reached again (title return mark 1), and the
// first version otherwise (mark 0).
std::string PictureName(const CConfigData& config, const Place& place, int titleReturnMark);
std::string SwapTitleVersion(const std::string& name, int titleReturnMark);

}  // namespace cg_view
