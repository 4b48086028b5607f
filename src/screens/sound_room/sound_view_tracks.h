// The sound room's track list without its pictures: which tracks can be
// played, the current track, stepping back and forth in table or shuffled
// order, the column layout, and the volume slider. The script frame's sound
// view (CExecuteSoundViewScene) keeps its own list on purpose: its tracks,
// stepping and shuffle follow other rules, so the two are not to be merged.
#pragma once

#include <vector>

#include "base/random.h"
#include "platform/d3d8/d3d8_types.h"
#include "sound/sound_group.h"

namespace sound_view {

// The tracks of the room and where the player stands among them. A track can
// be played once the game has played its file and it has not failed to load
// during this visit.
class CTrackList {
 public:
  explicit CTrackList(int count = 0);

  int GetCount() const { return static_cast<int>(m_Played.size()); }
  void SetPlayed(int track, bool played);
  bool IsPlayed(int track) const;
  // A track whose file could not be loaded: skipped like an unplayed one
  // until the room is left. True the first time only, so it is traced once.
  bool MarkFailed(int track);
  bool IsFailed(int track) const;
  // Played and not failed.
  bool IsPlayable(int track) const;
  bool AnyPlayed() const;
  // The first playable track in table order, -1 when there is none.
  int FirstPlayable() const;

  int GetCurrent() const { return m_Current; }
  // Any index; one outside the table means no current track.
  void SetCurrent(int track);

  bool IsShuffle() const { return m_Shuffle; }
  void SetShuffleMode(bool on) { m_Shuffle = on; }
  int GetShufflePosition() const { return m_ShufflePosition; }
  const std::vector<int>& GetShuffleOrder() const { return m_ShuffleOrder; }
  // A new shuffled order drawn from random; the position follows the current
  // track into it.
  void Shuffle(VeskGameSDK4th::Base::CRandom& random);

  // The next or previous playable track, in shuffled order in shuffle mode,
  // wrapping, at most one pass; with no current track the first playable
  // one (searched forwards either way). False when nothing changed because
  // no track can be played.
  bool Next() { return _Step(1); }
  bool Previous() { return _Step(-1); }

 private:
  bool _Step(int direction);

  std::vector<bool> m_Played;
  std::vector<bool> m_Failed;
  std::vector<int> m_ShuffleOrder;
  int m_Current = -1;
  int m_ShufflePosition = 0;
  bool m_Shuffle = false;
};

// Rows per column: a third of the tracks, at least one, so that short tables
// stand in one column.
int TrackRows(int count);
// Design position of track i's button among count tracks.
POINT TrackPosition(int track, int count);

// --- Volume slider ---

constexpr int kSliderX = 135;
constexpr int kSliderY = 591;
constexpr int kSliderLeft = 187;   // the knob's position at 0
constexpr int kSliderRight = 299;  // and at 100
constexpr int kFillX = 192;
constexpr int kFillY = 627;
constexpr int kKnobY = 625;

// The slider's hit rectangle at scale s for a base picture of the given size
// (left and top inside, right and bottom outside).
RECT SliderRect(SIZE base, float s);
// The level 0 to 100 for the pointer's x at scale s.
int SliderLevel(int pointerX, float s);
// Width of the fill drawn for a level.
int FillWidth(int level, int fillWidth);
// The knob's design x for a level.
float KnobX(int level);

// The knob drag: it starts only with a press inside the rectangle and lasts
// while the left button is held.
class CSliderDrag {
 public:
  // One frame; returns the new level while dragging, -1 otherwise.
  int Update(bool decisionTriggered, bool leftHeld, POINT pointer, RECT rect, float s);
  bool IsDragging() const { return m_Dragging; }

 private:
  bool m_Dragging = false;
};

// The music's level for a volume of 0 to 100, applied a frame after the
// volume changes.
class CVolumeFollower {
 public:
  // True when volume differs from the value last given to the music; the
  // new value is then remembered.
  bool Changed(int volume);
  static int Level(int volume) { return VeskGameSDK4th::Base::VolumeLevel(volume); }

 private:
  int m_Given = 0;
};

}  // namespace sound_view
