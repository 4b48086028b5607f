// The replay list.
#include "demogen.h"

#include "demo_palette.h"

namespace demogen {

// The replay list's thumbnails, one per entry of cfg\\play_view2.ini; the
// screen's other pictures are the CG gallery's.
void WriteReplayListPictures() {
  namespace pal = demo_palette;
  for (int i = 0; i < pal::kReplayThumbnails; ++i)
    WriteGameFile(pal::kReplayThumbnailFiles[i],
                  BmpBytes(LabelledPlane(pal::kReplayThumbnailWidth, pal::kReplayThumbnailHeight,
                                         pal::kReplayThumbnailLabels[i], pal::kReplayThumbnailColours[i])));
}

}  // namespace demogen
