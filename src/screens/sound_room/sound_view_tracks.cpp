/*
 * Keeps the played and failed marks of the tracks, steps the current track through table or
 * shuffled order, and does the arithmetic of the button columns and the volume slider. Each step
 * passes over tracks that are unplayed or failed, and the shuffled order is a permutation of track
 * indices with a position that has to point at the current track. The slider functions turn a
 * pointer x into a level and a level back into a fill width and knob position; CSliderDrag adds
 * the state that lasts from press to release.
 */
#include "screens/sound_room/sound_view_tracks.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sound_view {

// A negative count gives an empty list. The other two vectors take their size from m_Played, so it
// must stay declared before them in the class.
CTrackList::CTrackList(int count)
    : m_Played(static_cast<size_t>(std::max(count, 0)), false),
      m_Failed(m_Played.size(), false),
      m_ShuffleOrder(m_Played.size()) {
  for (int i = 0; i < GetCount(); ++i) m_ShuffleOrder[static_cast<size_t>(i)] = i;
}

void CTrackList::SetPlayed(int track, bool played) {
  if (track >= 0 && track < GetCount()) m_Played[static_cast<size_t>(track)] = played;
}

bool CTrackList::IsPlayed(int track) const { return track >= 0 && track < GetCount() && m_Played[static_cast<size_t>(track)]; }

bool CTrackList::MarkFailed(int track) {
  if (track < 0 || track >= GetCount() || m_Failed[static_cast<size_t>(track)]) return false;
  m_Failed[static_cast<size_t>(track)] = true;
  return true;
}

bool CTrackList::IsFailed(int track) const { return track >= 0 && track < GetCount() && m_Failed[static_cast<size_t>(track)]; }

bool CTrackList::IsPlayable(int track) const { return IsPlayed(track) && !IsFailed(track); }

// Failed tracks count here too, so this can be true while FirstPlayable returns -1.
bool CTrackList::AnyPlayed() const { return std::find(m_Played.begin(), m_Played.end(), true) != m_Played.end(); }

int CTrackList::FirstPlayable() const {
  for (int i = 0; i < GetCount(); ++i)
    if (IsPlayable(i)) return i;
  return -1;
}

// The track need not be playable. The shuffle position is looked up only in shuffle mode;
// SetShuffleMode changes just the flag, so after turning it on, the position follows with the next
// SetCurrent or Shuffle.
void CTrackList::SetCurrent(int track) {
  m_Current = (track >= 0 && track < GetCount()) ? track : -1;
  if (m_Shuffle && m_Current >= 0) {
    const auto it = std::find(m_ShuffleOrder.begin(), m_ShuffleOrder.end(), m_Current);
    if (it != m_ShuffleOrder.end()) m_ShufflePosition = static_cast<int>(it - m_ShuffleOrder.begin());
  }
}

void CTrackList::Shuffle(VeskGameSDK4th::Base::CRandom& random) {
  const int n = GetCount();
  // Starting again from table order makes the result depend only on the generator and the count,
  // not on the previous shuffle. With no tracks the loops do not run, so there is no modulo by
  // zero.
  for (int i = 0; i < n; ++i) m_ShuffleOrder[static_cast<size_t>(i)] = i;
  for (int i = 0; i < n; ++i) {
    const auto j = static_cast<size_t>(random.Next() % static_cast<std::uint32_t>(n));
    std::swap(m_ShuffleOrder[static_cast<size_t>(i)], m_ShuffleOrder[j]);
  }
  m_ShufflePosition = 0;
  if (m_Current >= 0) {
    const auto it = std::find(m_ShuffleOrder.begin(), m_ShuffleOrder.end(), m_Current);
    if (it != m_ShuffleOrder.end()) m_ShufflePosition = static_cast<int>(it - m_ShuffleOrder.begin());
  }
}

bool CTrackList::_Step(int direction) {
  const int n = GetCount();
  if (n == 0) return false;
  // The remainder of a negative number is negative in C++, hence the added n: for n = 5, stepping
  // back from 0 gives -1 % 5 = -1, then 4.
  const auto wrap = [n](int i) { return (i % n + n) % n; };
  if (m_Shuffle) {
    if (m_Current < 0) {
      for (int p = 0; p < n; ++p) {
        if (IsPlayable(m_ShuffleOrder[static_cast<size_t>(p)])) {
          m_ShufflePosition = p;
          m_Current = m_ShuffleOrder[static_cast<size_t>(p)];
          return true;
        }
      }
      return false;
    }
    int p = m_ShufflePosition;
    // The nth step lands on the starting place again, so a current track that is the only playable
    // one is found once more and the step succeeds without moving.
    for (int steps = 0; steps < n; ++steps) {
      p = wrap(p + direction);
      if (IsPlayable(m_ShuffleOrder[static_cast<size_t>(p)])) break;
    }
    // The loop may also have ended without a find; then the current track and position stay
    // untouched.
    if (!IsPlayable(m_ShuffleOrder[static_cast<size_t>(p)])) return false;
    m_ShufflePosition = p;
    m_Current = m_ShuffleOrder[static_cast<size_t>(p)];
    return true;
  }
  if (m_Current < 0) {
    m_Current = FirstPlayable();
    return m_Current >= 0;
  }
  int i = m_Current;
  for (int steps = 0; steps < n; ++steps) {
    i = wrap(i + direction);
    if (IsPlayable(i)) break;
  }
  if (!IsPlayable(i)) return false;
  m_Current = i;
  return true;
}

// The division rounds down, so there can be a fourth column: 10 tracks give 3 rows, and track 9
// stands alone in column 3.
int TrackRows(int count) { return std::max(1, count / 3); }

// Fills column by column. With 12 tracks there are 4 rows, so track 5 is in column 1, row 1, at x
// = 163 + 279 = 442 and y = 108 + 47 = 155.
POINT TrackPosition(int track, int count) {
  const int rows = TrackRows(count);
  return POINT{163 + 279 * (track / rows), 108 + 47 * (track % rows)};
}

RECT SliderRect(SIZE base, float s) {
  const int left = static_cast<int>(static_cast<float>(kSliderX) * s);
  const int top = static_cast<int>(static_cast<float>(kSliderY) * s);
  return RECT{left, top, left + static_cast<int>(static_cast<float>(base.cx) * s),
              top + static_cast<int>(static_cast<float>(base.cy) * s)};
}

// At scale 1 the span is 299 - 187 = 112, so x = 243 gives 56 * 100 / 112 = 50. A pointer beyond
// either end is clamped to 0 or 100, and the span test avoids dividing by zero at tiny scales.
int SliderLevel(int pointerX, float s) {
  const int left = static_cast<int>(static_cast<float>(kSliderLeft) * s);
  const int span =
      static_cast<int>(static_cast<float>(kSliderRight) * s - static_cast<float>(kSliderLeft) * s);
  if (span <= 0) return 0;
  return std::clamp((pointerX - left) * 100 / span, 0, 100);
}

int FillWidth(int level, int fillWidth) { return std::clamp(level, 0, 100) * fillWidth / 100; }

// The inverse of SliderLevel in design units: level 50 gives 187 + 112 * 0.5 = 243.
float KnobX(int level) {
  return static_cast<float>(kSliderLeft) +
         static_cast<float>(kSliderRight - kSliderLeft) * static_cast<float>(std::clamp(level, 0, 100)) / 100.0f;
}

int CSliderDrag::Update(bool decisionTriggered, bool leftHeld, POINT pointer, RECT rect, float s) {
  const bool inside =
      pointer.x >= rect.left && pointer.x < rect.right && pointer.y >= rect.top && pointer.y < rect.bottom;
  if (decisionTriggered && !m_Dragging && inside) m_Dragging = true;
  if (!m_Dragging) return -1;
  const int level = SliderLevel(pointer.x, s);
  // Cleared only after the level is taken, so the frame of the release still reports a last level;
  // from the next frame on the result is -1.
  if (!leftHeld) m_Dragging = false;
  return level;
}

bool CVolumeFollower::Changed(int volume) {
  if (volume == m_Given) return false;
  m_Given = volume;
  return true;
}

}  // namespace sound_view
