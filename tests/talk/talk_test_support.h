// Helpers of the talk tests: byte images written by hand, stored bytes of a
// record, raw archives on disk and a private user folder.
#pragma once

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/file/archive.h"
#include "base/file/zip.h"
#include "support/user_folder.h"
#include "talk/talk_manager_data.h"

namespace talk_test {

using Bytes = std::vector<std::uint8_t>;

// Little-endian byte image built field by field.
class ByteImage {
 public:
  // The cast to unsigned is modular, so a negative value is written as its two's complement: -1
  // gives FF FF FF FF.
  ByteImage& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  ByteImage& U32(std::uint32_t v) {
    // Shifting takes the low byte first whatever the host's own byte order: 0x01020304 is appended
    // as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteImage& F32(float v) {
    std::uint32_t u;
    // Copies the bit pattern, where a cast would convert the number: 1.0f becomes 0x3F800000 and
    // is appended as 00 00 80 3F.
    std::memcpy(&u, &v, 4);
    return U32(u);
  }
  ByteImage& F64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
  }
  ByteImage& Byte(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // The length goes first as four bytes and no terminator follows: "ab" gives 02 00 00 00 61 62,
  // and an empty string gives four zero bytes.
  ByteImage& Str(const std::string& s) {
    I32(static_cast<std::int32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  const Bytes& Get() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Gives the bytes the record writes when serialized into an archive in storing mode. The buffer is
// returned by value because the archive ends with the call.
inline Bytes Stored(VeskGameSDK4th::Base::File::ISerialize& record) {
  VeskGameSDK4th::Base::File::CArchive ar(true);
  ar.Serialize(record);
  return ar.GetBuffer();
}

// Loads the bytes into the record; gives whether the archive stayed sound.
inline bool LoadFrom(const Bytes& bytes, VeskGameSDK4th::Base::File::ISerialize& record) {
  VeskGameSDK4th::Base::File::CArchive ar(true);
  ar.GetBuffer() = bytes;
  // The archive starts out storing so that its buffer can be filled first. It must be switched to
  // loading before Serialize, or the record would be written instead of read.
  ar.SetMode(false);
  ar.Serialize(record);
  return !ar.IsFailed();
}

// Writes the bytes as a saved archive file (engine path).
inline bool WriteArchive(const std::string& path, const Bytes& bytes) {
  VeskGameSDK4th::Base::File::CArchive ar(true);
  ar.GetBuffer() = bytes;
  return ar.Save(path);
}

// Taking the file by value gives the unpacker a buffer that lasts until it is done. A failed
// unpack gives an empty result, the same as an unpacked size of zero.
inline Bytes Inflated(Bytes file) {
  VeskGameSDK4th::Base::File::CZip zip;
  zip.SetCompressed(file.data(), static_cast<std::uint32_t>(file.size()));
  if (!zip.Uncompress()) return {};
  return Bytes(zip.GetUncompressed(), zip.GetUncompressed() + zip.GetUncompressedSize());
}

// Overwrites four bytes in place, low byte first, and never grows the image. An offset that runs
// past the end makes at() throw.
inline void PutI32(Bytes& bytes, std::size_t offset, std::int32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

using UserFolder = vesk_test::UserFolder;

// Each field but the fixed parts follows from n, so mixed-up messages show: 9 gives "name9",
// volume 59 and pan -9.
inline VeskGameSDK4th::GameLibrary::MSG_INFO Message(int n) {
  VeskGameSDK4th::GameLibrary::MSG_INFO m;
  m.m_VoiceType = n;
  m.m_Name = "name" + std::to_string(n);
  m.m_Text = "text" + std::to_string(n);
  m.m_Voice = "voice\\v" + std::to_string(n) + ".ogg";
  m.m_VoiceVolume = 50 + n;
  m.m_VoicePan = -n;
  return m;
}

// Every field away from its default, lists of two and more.
inline void Fill(VeskGameSDK4th::GameLibrary::TalkManagerData& d) {
  using VeskGameSDK4th::GameLibrary::TalkCgImageManagerData;
  // The layers differ only in id and file name (100 with b0, 101 with b1), which is enough to show
  // a swapped order. They are appended, so filling the same record twice gives four.
  for (int layer = 0; layer < 2; ++layer) {
    TalkCgImageManagerData::GraphicsData g;
    g.m_Use = true;
    g.m_Id = 100 + layer;
    g.m_Type = 3;
    g.m_FileName = "bg\\b" + std::to_string(layer) + ".bmp";
    g.m_Param4 = 0xFF102030u;
    g.m_Param14 = 0.25f;
    g.m_ParticleInfo.m_ImageName[4] = "p.bmp";
    g.m_ParticleInfo.m_CenterY = 3.5f;
    g.m_Matrix._41 = 12.0f;
    g.m_Param27 = -7;
    g.m_MotionFileName = "move 0 0 10 10";
    g.m_MotionEnd.rotateCenter = POINT{3, 4};
    g.m_MotionEndZ = 9;
    g.m_MotionWithZ = 1;
    d.m_CgData.m_GraphicsData.push_back(g);
  }
  d.m_CgData.m_IsShake = true;
  d.m_CgData.m_ShakeKind = 4;
  d.m_CgData.m_IsMotionBlur = true;
  d.m_CgData.m_MotionBlur = 3;
  d.m_CgData.m_ShakeAmplitude = 8;
  auto& m = d.m_MessageData;
  m.m_WindowShown = m.m_TextShown = true;
  m.m_Message = Message(9);
  m.m_ShowWait = 1;
  m.m_EraseWait = 2;
  m.m_ShowMotionKind = 3;
  m.m_ShowMotionFrames = 4;
  m.m_EraseMotionKind = 5;
  m.m_EraseMotionFrames = 6;
  m.m_LogCapacity = 10;
  // Logs messages 0 to 2, distinct from the current message 9 and fewer than the capacity of 10
  // set just before.
  for (int i = 0; i < 3; ++i) m.PushLog(Message(i));
  d.m_SoundData.m_Sound[0].m_FileName = "bgm\\01.ogg";
  d.m_SoundData.m_Sound[0].m_Loop = true;
  // A slot far from the first is filled too, so storing only the start of the array would show;
  // the selection names and integers below do likewise.
  d.m_SoundData.m_Sound[119].m_FileName = "voice\\a.ogg";
  d.m_SoundData.m_Sound[119].m_Position = 2.75;
  d.m_SoundData.m_Sound[119].m_Silenced = true;
  d.m_SoundData.m_Sound[119].m_Volume = 90;
  d.m_SoundData.m_Sound[119].m_Pan = -100;
  d.m_SelectionData.m_Active = true;
  d.m_SelectionData.m_Count = 2;
  d.m_SelectionData.m_FileName[0] = "sel1.bmp";
  d.m_SelectionData.m_FileName[19] = "sel20.bmp";
  d.m_ScriptName = "scenario\\s01.dat";
  // Above the signed 32-bit range, so a detour through a signed or narrower type can show.
  d.m_CurrentId = 0xFFFFFFFEu;
  d.m_WaitAbsolute = d.m_WaitUntilInput = d.m_WaitCutByDecide = d.m_WaitCutByCancel = true;
  d.m_WaitFrames = 30;
  d.m_SkipMode = true;
  d.m_SlashWait = true;
  d.m_AutoMode() = 1;
  d.m_Ints[199] = -1;
}

}  // namespace talk_test
