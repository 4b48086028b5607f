/*
 * Shows the rooms of the configuration as a paged grid, which does nearly all the work. OnAdd
 * creates the grid with a function that lists a category's entries, and then reads the layout into
 * it. The other calls are passed on to the grid and do nothing to it before OnAdd or after
 * OnRemove.
 */
#include "scriptframe/menus/execute_play_view_scene.h"

#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"

namespace VeskGameSDK4th::GameFrameWithScript {

CExecutePlayViewScene::~CExecutePlayViewScene() { OnRemove(); }

// Keeps the table's order and includes locked rooms. A room whose index is negative or beyond the
// flag table counts as locked, so a short table cannot cause a read out of bounds.
std::vector<GridEntry> CExecutePlayViewScene::Entries(const CConfigData& config, int category) {
  std::vector<GridEntry> entries;
  for (const CConfigData::PLAY_VIEW_ROOM& room : config.GetPlayViewRoomTable()) {
    if (room.number != category) continue;
    const bool unlocked = room.index >= 0 && static_cast<std::size_t>(room.index) < config.m_PlayViewRoomFlag.size() &&
                          config.m_PlayViewRoomFlag[static_cast<std::size_t>(room.index)] != 0;
    entries.push_back(GridEntry{room.thumbnail, room.hover, unlocked});
  }
  return entries;
}

void CExecutePlayViewScene::OnAdd() {
  if (m_owner == nullptr) return;
  CGameFrameWithScript& frame = *m_owner;
  frame.AddNotifyUpdateConfig(this);
  m_Listening = true;
  PagedGridOptions options;
  options.ownButton = CMenuScreenKit::kButtonGotoPlayView;
  options.hoverTurnsRound = true;
  // The function holds a pointer to the frame's own configuration, not a copy, so it sees current
  // flags whenever it is called; the frame must outlive the grid.
  const CConfigData* config = &frame.m_ConfigData;
  m_pGrid = std::make_unique<CPagedGrid>(&frame, options,
                                         [config](int category) { return Entries(*config, category); });
  m_pGrid->Build();
  m_pGrid->ReadLayout(kLayoutFile);
}

void CExecutePlayViewScene::OnRemove() {
  m_pGrid.reset();
  if (m_Listening && m_owner != nullptr) m_owner->RemoveNotifyUpdateConfig(this);
  m_Listening = false;
}

void CExecutePlayViewScene::SelectCategory(int category) {
  if (m_pGrid) m_pGrid->SelectCategory(category);
}

void CExecutePlayViewScene::SelectPage(int page) {
  if (m_pGrid) m_pGrid->SelectPage(page);
}

// A room that becomes checked starts nothing: the button keeps its look
// until the page is shown again.
void CExecutePlayViewScene::Update() {
  if (m_owner == nullptr || !m_pGrid) return;
  m_pGrid->UpdateHead();
  m_pGrid->UpdateCells();
  m_pGrid->UpdateCommands();
}

void CExecutePlayViewScene::Draw() {
  if (m_owner == nullptr) return;
  if (m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
  if (m_pGrid) m_pGrid->Draw();
}

void CExecutePlayViewScene::Restore() {
  if (m_pGrid) m_pGrid->Restore();
}

void CExecutePlayViewScene::Suspend() {
  if (m_pGrid) m_pGrid->Suspend();
}

void CExecutePlayViewScene::Resume() {
  if (m_pGrid) m_pGrid->Resume();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
