// The fill colours (0x00RRGGBB) of the demo's labelled pictures, one per
// labelled cell, so that a test finds "main button 1, pointer over" on a
// presented frame by name.
#pragma once

#include <cstdint>

namespace demo_palette {

// Looks of a button cell, by row of its sheet.
enum Look { kNormal = 0, kOver = 1, kChecked = 2, kCheckedOver = 3, kDisabled = 4 };

// The logo's pictures.
constexpr std::uint32_t kLogoBackground = 0x1C2A3C;
constexpr std::uint32_t kFrameStrip = 0x8090A0;
constexpr std::uint32_t kLogoUpperHalf = 0xC04040;
constexpr std::uint32_t kLogoLowerHalf = 0x40C040;
constexpr std::uint32_t kLogoPiece = 0xC0C040;
constexpr std::uint32_t kSecondLogo1 = 0x6040A0;
constexpr std::uint32_t kSecondLogo2 = 0x40A0A0;
constexpr std::uint32_t kBand = 0x302818;

// The title's pictures.
constexpr std::uint32_t kTitleBackground = 0x243448;
constexpr std::uint32_t kTitleTopOverlay = 0x3C5C8C;
constexpr std::uint32_t kTitleFrontOverlay = 0x5C3C6C;
constexpr std::uint32_t kTitleLogo = 0xE0A030;
constexpr std::uint32_t kDiscs[3] = {0x284030, 0x30284C, 0x4C3028};
constexpr std::uint32_t kDiscMark = 0xF0F0F0;

// Main menu (6 buttons) and sub-menu (5 buttons) cells: one colour for each
// button and look.
constexpr std::uint32_t MainMenuCell(int button, int look) {
  return (static_cast<std::uint32_t>(0x30 + 0x20 * button) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0x60u;
}
constexpr std::uint32_t SubMenuCell(int button, int look) {
  return (static_cast<std::uint32_t>(0x30 + 0x20 * button) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0xA0u;
}
// The explanation of each button.
constexpr std::uint32_t MainExplanation(int button) {
  return (static_cast<std::uint32_t>(0x30 + 0x20 * button) << 16) | 0x1000u | 0xE0u;
}
constexpr std::uint32_t SubExplanation(int button) {
  return (static_cast<std::uint32_t>(0x30 + 0x20 * button) << 16) | 0xF000u | 0x20u;
}

// The start-up screen's pictures.
constexpr std::uint32_t kStartUpBackground = 0x203828;
constexpr std::uint32_t kStartUpHeading = 0x3C6048;
// Size buttons (6 sizes), OK and the show-at-start box: one colour for each
// button and look.
constexpr std::uint32_t StartUpSizeCell(int size, int look) {
  return (static_cast<std::uint32_t>(0x30 + 0x20 * size) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0x30u;
}
constexpr std::uint32_t StartUpOkCell(int look) {
  return 0x804000u | (static_cast<std::uint32_t>(0x20 + 0x28 * look) & 0xFFu);
}
constexpr std::uint32_t StartUpBoxCell(int look) {
  return 0x406000u | (static_cast<std::uint32_t>(0x20 + 0x28 * look) & 0xFFu);
}
// The screen-size previews: desktop, window, frame and the digit sheet.
constexpr std::uint32_t kPreviewDesktop = 0x2850A0;
constexpr std::uint32_t kPreviewWindow = 0xD0C060;
constexpr std::uint32_t kPreviewFrame = 0x404048;
constexpr std::uint32_t kPreviewDigits = 0x101010;

// The system screens' pictures: fifteen backgrounds and five filters picked
// at random, the frame, the emblem strip (one cell per screen) and the menu
// bar (nine items in five looks, nine explanations).
constexpr std::uint32_t kSystemBackgrounds[15] = {0x402020, 0x204020, 0x202840, 0x404020, 0x402040,
                                                  0x204040, 0x503828, 0x285038, 0x382850, 0x585020,
                                                  0x205058, 0x582058, 0x304858, 0x584830, 0x485830};
constexpr std::uint32_t kSystemFilters[5] = {0xC08080, 0x80C080, 0x8080C0, 0xC0C080, 0x80C0C0};
constexpr std::uint32_t kSystemFrame = 0x7088A0;
constexpr std::uint32_t kMenuBarBack = 0x283040;
constexpr std::uint32_t EmblemCell(int screen) {
  return (static_cast<std::uint32_t>(0x40 + 0x20 * screen) << 16) | 0x8000u | 0x40u;
}
constexpr std::uint32_t MenuBarCell(int item, int look) {
  return (static_cast<std::uint32_t>(0x28 + 0x18 * item) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0xC8u;
}
constexpr std::uint32_t MenuBarExplanation(int item) {
  return (static_cast<std::uint32_t>(0x28 + 0x18 * item) << 16) | 0xD000u | 0x50u;
}

// The sound room: track buttons (one column per track, five looks), the
// track titles, the slider, the seven control buttons and the eight
// explanations.
constexpr int kSoundTracks = 11;
constexpr std::uint32_t kSoundTrackPanel = 0x203848;
constexpr std::uint32_t kSoundTitlePanel = 0x302040;
constexpr std::uint32_t kSoundSliderBase = 0x383838;
constexpr std::uint32_t kSoundSliderFill = 0x30C060;
constexpr std::uint32_t kSoundSliderKnob = 0xE0E040;
constexpr std::uint32_t kSoundControlPanel = 0x402818;
constexpr std::uint32_t SoundTrackCell(int track, int look) {
  return (static_cast<std::uint32_t>(0x30 + 0x14 * track) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0x90u;
}
constexpr std::uint32_t SoundTitleCell(int track) {
  return (static_cast<std::uint32_t>(0x30 + 0x14 * track) << 16) | 0x2000u | 0xA0u;
}
constexpr std::uint32_t SoundControlCell(int control, int look) {
  return (static_cast<std::uint32_t>(0x90 + 0x0C * control) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0x30u;
}
constexpr std::uint32_t SoundExplanation(int i) {
  return (static_cast<std::uint32_t>(0x30 + 0x10 * i) << 16) | 0x6000u | 0xB0u;
}

// The CG gallery and its viewer: thirteen items of category 5 (thumbnails
// and pictures labelled with item and picture), the thumbnail frame's five
// looks, and the wide picture's two edges, which show how far it panned.
constexpr int kGalleryItems = 13;
constexpr std::uint32_t GalleryThumbnail(int item) {
  return (static_cast<std::uint32_t>(0x40 + 0x0C * item) << 16) | 0x7000u | 0x50u;
}
constexpr std::uint32_t GalleryFrame(int look) {
  return 0x304000u | (static_cast<std::uint32_t>(0x40 + 0x28 * look) << 16 & 0xFF0000u) | 0x90u;
}
constexpr std::uint32_t GalleryPicture(int item, int picture) {
  return (static_cast<std::uint32_t>(0x30 + 0x0C * item) << 16) | (static_cast<std::uint32_t>(0x50 + 0x30 * picture) << 8) |
         0x40u;
}
constexpr std::uint32_t kGalleryWideLeft = 0xE04040;
constexpr std::uint32_t kGalleryWideRight = 0x40E040;
constexpr std::uint32_t kGalleryPanel = 0x283848;
constexpr std::uint32_t kViewerPanel = 0x302838;
constexpr std::uint32_t ViewerButtonCell(int button, int look) {
  return (static_cast<std::uint32_t>(0x50 + 0x18 * button) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0xB0u;
}

// The staff roll: the overlay's border, the eight panel pictures, the credit
// text (on a clear ground) and the flames' colour at their middle.
// The staff roll's ending theme ("bgm\\bgm29.ogg"): a phrase of these
// notes, one a second, repeated for longer than the roll runs (7500 frames);
// none of them is a pitch of the story's music.
constexpr double kEndingThemeNotes[4] = {294.0, 370.0, 494.0, 587.0};
constexpr double kEndingThemeNoteSeconds = 1.0;
constexpr double kEndingThemeSeconds = 132.0;
constexpr std::uint32_t kStaffRollOverlay = 0x504030;
constexpr std::uint32_t StaffRollPanel(int i) {
  return (static_cast<std::uint32_t>(0x30 + 0x18 * i) << 16) | 0x5000u | (static_cast<std::uint32_t>(0xA0 - 0x10 * i));
}
constexpr std::uint32_t kCreditText = 0xF0E8D0;
constexpr std::uint32_t kFlameCore = 0xFFA040;

// The choice scene: the plate and the choice buttons (one colour for each
// choice and look).
constexpr std::uint32_t kChoicePlate = 0x284868;
constexpr std::uint32_t ChoiceCell(int choice, int look) {
  return (static_cast<std::uint32_t>(0x60 + 0x30 * choice) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0x50u;
}

// The replay list's thumbnails, one colour each.
constexpr int kReplayThumbnails = 3;
constexpr int kReplayThumbnailWidth = 156;
constexpr int kReplayThumbnailHeight = 88;
constexpr const char* kReplayThumbnailFiles[kReplayThumbnails] = {"thumb\\pv_06.bmp", "thumb\\pv_12.bmp",
                                                                  "thumb\\pv_never.bmp"};
constexpr const char* kReplayThumbnailLabels[kReplayThumbnails] = {"PART 06", "PART 12", "NEVER"};
constexpr std::uint32_t kReplayThumbnailColours[kReplayThumbnails] = {0x3C7850, 0x785A3C, 0x5A3C78};

// The script frame's question box: the plate's three questions (one cell a
// row) and the yes and no answers in five looks.
constexpr std::uint32_t kFrameMsgBoxPlate[3] = {0x283C58, 0x3C2858, 0x28583C};
constexpr std::uint32_t FrameMsgBoxAnswer(int look) {
  return 0x600000u | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) | 0x98u;
}

// The script frame's menu screens: the navigation buttons (one colour per
// look), the configuration screen's background, option, voice and command
// buttons (one colour per look each), sliders, read-out glyphs and hints.
constexpr std::uint32_t FrameMenuNav(int look) {
  return 0x304000u | (static_cast<std::uint32_t>(0x40 + 0x28 * look) & 0xFFu) << 16 | 0x50u;
}
constexpr std::uint32_t kFrameConfigBackground = 0x1E2A36;
constexpr std::uint32_t kFrameConfigLabel = 0x2C3C4C;
constexpr std::uint32_t FrameConfigOption(int look) {
  return 0x205000u | (static_cast<std::uint32_t>(0x30 + 0x28 * look) & 0xFFu) | 0x300000u;
}
constexpr std::uint32_t FrameConfigVoice(int look) {
  return 0x503020u | (static_cast<std::uint32_t>(0x30 + 0x28 * look) & 0xFFu) << 8;
}
constexpr std::uint32_t FrameConfigCommand(int look) {
  return 0x602040u | (static_cast<std::uint32_t>(0x20 + 0x28 * look) & 0xFFu) << 16;
}
constexpr std::uint32_t kFrameSliderBase = 0x383840;
constexpr std::uint32_t kFrameSliderFill = 0x30C070;
constexpr std::uint32_t kFrameSliderKnob = 0xF0D040;
constexpr std::uint32_t kFrameDigitPlate = 0x101820;
constexpr std::uint32_t kFrameHint = 0x404820;

// The configuration screen: the button sheets (one colour for each sheet,
// column and look), the panels, the slider pictures, the explanation strips
// (one colour each) and the voice page.
enum ConfigSheet { kConfigCommand = 0, kConfigDisplay, kConfigSwitch, kConfigStep, kConfigStartUp, kConfigControl,
                   kConfigPreset, kConfigTest, kConfigCharacter };
constexpr std::uint32_t ConfigCell(int sheet, int column, int look) {
  return (static_cast<std::uint32_t>(0x20 + 0x10 * column) << 16) |
         (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) | static_cast<std::uint32_t>(0x10 + 0x18 * sheet);
}
constexpr std::uint32_t kConfigPanels[4] = {0x283848, 0x382848, 0x284838, 0x483828};
constexpr std::uint32_t kConfigTrack = 0x202020;
constexpr std::uint32_t kConfigFill = 0x20A0E0;
constexpr std::uint32_t kConfigScaleMark = 0xF0F0F0;
constexpr std::uint32_t kConfigKnob = 0xF0A020;
constexpr std::uint32_t ConfigHelp(int k) {
  return (static_cast<std::uint32_t>(0x30 + 0x08 * k) << 16) | 0x9000u | 0xF0u;
}
constexpr std::uint32_t ConfigCommandHelp(int i) {
  return (static_cast<std::uint32_t>(0x60 + 0x30 * i) << 16) | 0xF000u | 0x90u;
}
constexpr std::uint32_t kConfigVoicePage = 0x182838;

// The save and load screen: page tabs (ten pages, five looks), the slot
// frame and name button (five looks each), the digits (one colour each) and
// the marker of the last written slot.
constexpr std::uint32_t DataTabCell(int page, int look) {
  return (static_cast<std::uint32_t>(0x20 + 0x14 * page) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0x70u;
}
constexpr std::uint32_t DataSlotFrame(int look) {
  return 0x280058u | (static_cast<std::uint32_t>(0x40 + 0x20 * look) << 8);
}
constexpr std::uint32_t DataNameButton(int look) {
  return 0x700028u | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8);
}
constexpr std::uint32_t DataDigit(int digit) {
  return (static_cast<std::uint32_t>(0x80 + 0x0C * digit) << 16) | 0x2000u | static_cast<std::uint32_t>(0xF0 - 0x10 * digit);
}
constexpr std::uint32_t kDataMarker = 0xF04080;

// The script frame's gallery and replay list: the backgrounds, the back
// frames (one colour per look, the disabled one dark), the front frames'
// rims, category and page buttons, thumbnails and hover strips (one colour
// per entry), and the viewer's plate, buttons and counter glyphs.
constexpr std::uint32_t kFrameGridBackground = 0x1A2430;
constexpr std::uint32_t kFramePlayBackground = 0x24301A;
constexpr std::uint32_t FrameGridBack(int look) {
  return look == 4 ? 0x202020u : 0x283848u + (static_cast<std::uint32_t>(0x10 * look) << 8);
}
constexpr std::uint32_t FrameGridRim(int look) {
  return look == 4 ? 0x404040u : 0x8090A0u + (static_cast<std::uint32_t>(0x18 * look) << 16);
}
constexpr std::uint32_t FrameGridTab(int look) { return 0x302850u + (static_cast<std::uint32_t>(0x20 * look) << 16); }
constexpr std::uint32_t FrameGridPage(int look) { return 0x283060u + (static_cast<std::uint32_t>(0x20 * look) << 8); }
constexpr std::uint32_t FrameGridThumbnail(int n) { return 0x305070u + (static_cast<std::uint32_t>(0x14 * n) << 16); }
constexpr std::uint32_t FrameGridRoom(int n) { return 0x507030u + static_cast<std::uint32_t>(0x14 * n); }
constexpr std::uint32_t kFrameGridHover = 0x404020;
constexpr std::uint32_t kFrameGridPageLabel = 0x303040;
constexpr std::uint32_t kFrameViewerPlate = 0x202830;
constexpr std::uint32_t FrameViewerButton(int look) { return 0x403020u + static_cast<std::uint32_t>(0x20 * look); }
constexpr std::uint32_t kFrameViewerDigits = 0x101010;

// The script frame's title menu (drawn by demo/scene/title.txt): the
// background, the four cells of the stepping picture, the seven buttons (one
// colour for each button and look) and the five particle pictures.
constexpr int kScriptTitleButtons = 7;
constexpr std::uint32_t kScriptTitleBackground = 0x1A3A4A;
constexpr std::uint32_t kScriptTitleCells[4] = {0xB03030, 0x30B030, 0x3030B0, 0xB0B030};
constexpr std::uint32_t ScriptTitleButton(int button, int look) {
  return (static_cast<std::uint32_t>(0x30 + 0x1C * button) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0x7Cu;
}
constexpr std::uint32_t kScriptTitleParticles[5] = {0x906040, 0x406090, 0x609040, 0x904080, 0x808040};

// The script frame's save and load screen (cfg\DataScene.ini): the two
// backgrounds, the slot plate and frame (five looks each), the glyphs of the
// slot information (one colour each: the digits, "/", ":" and "."), the
// phase pictures, the sub-page buttons (ten pages, five looks) and the page
// titles.
constexpr std::uint32_t kScriptDataSaveBackground = 0x24301C;
constexpr std::uint32_t kScriptDataLoadBackground = 0x1C2430;
constexpr std::uint32_t ScriptDataPlate(int look) {
  return 0x403000u | (static_cast<std::uint32_t>(0x30 + 0x28 * look) & 0xFFu);
}
constexpr std::uint32_t ScriptDataFrame(int look) {
  return 0xA00000u | (static_cast<std::uint32_t>(0x30 + 0x28 * look) & 0xFFu) << 8 | 0x40u;
}
constexpr int kScriptDataGlyphs = 13;
constexpr std::uint32_t ScriptDataGlyph(int glyph) {
  return (static_cast<std::uint32_t>(0x20 + 0x10 * glyph) << 16) | 0x4000u | static_cast<std::uint32_t>(0xE0 - 0x10 * glyph);
}
constexpr std::uint32_t kScriptDataPhase[2] = {0x585828, 0x285858};
constexpr std::uint32_t ScriptDataPage(int page, int look) {
  return (static_cast<std::uint32_t>(0x20 + 0x14 * page) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0xD0u;
}
constexpr std::uint32_t kScriptDataPageTitle = 0x383020;

// The script frame's sound view: the background, the track buttons (one
// colour for each track and look), the track pictures (one each), the
// state pictures (playing, paused, stopped), the control and sub-page sheets.
constexpr std::uint32_t kFrameSoundBackground = 0x1A2430;
constexpr std::uint32_t FrameSoundTrack(int track, int look) {
  return (static_cast<std::uint32_t>(0x20 + 0x18 * track) << 16) | (static_cast<std::uint32_t>(0x30 + 0x28 * look) << 8) |
         0x58u;
}
constexpr std::uint32_t FrameSoundPicture(int track) {
  return (static_cast<std::uint32_t>(0x40 + 0x20 * track) & 0xFFu) << 16 | 0x4060u;
}
constexpr std::uint32_t kFrameSoundStates[3] = {0x207040, 0x706020, 0x602828};
constexpr std::uint32_t FrameSoundControl(int look) {
  return 0x284070u | (static_cast<std::uint32_t>(0x30 + 0x28 * look) & 0xFFu) << 8;
}
constexpr std::uint32_t FrameSoundPage(int look) {
  return 0x502870u | (static_cast<std::uint32_t>(0x30 + 0x28 * look) & 0xFFu) << 8;
}

}  // namespace demo_palette
