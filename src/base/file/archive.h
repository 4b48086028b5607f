// Serialisation of saved records. A record implements ISerialize with one
// operation that writes its fields to a storing archive and reads them, in the
// same order, from a loading one. Values are stored in fixed widths,
// little-endian, without tags or padding; a saved file is one compressed
// block of the archive's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::File {

class IArchive;

class ISerialize {
 public:
  virtual void Serialize(IArchive& archive) = 0;
  virtual ~ISerialize() = default;
};

class IArchive {
 public:
  virtual void Clear() = 0;
  virtual bool Load(const std::string& path) = 0;
  virtual bool Save(const std::string& path) = 0;
  virtual void SetMode(bool storing) = 0;
  virtual bool IsStoring() const = 0;
  virtual bool IsLoading() const = 0;
  virtual IArchive& Serialize(std::string& value) = 0;  // 4-byte length, then the bytes
  virtual IArchive& Serialize(RECT& value) = 0;         // 16 bytes
  virtual IArchive& Serialize(POINT& value) = 0;        // 8 bytes
  virtual IArchive& Serialize(SIZE& value) = 0;         // 8 bytes
  virtual IArchive& Serialize(double& value) = 0;       // 8 bytes
  virtual IArchive& Serialize(std::int64_t& value) = 0;
  virtual IArchive& Serialize(bool& value) = 0;           // 1 byte
  virtual IArchive& Serialize(std::uint32_t& value) = 0;  // counts of lists
  virtual IArchive& Serialize(std::uint8_t& value) = 0;
  virtual IArchive& Serialize(std::uint16_t& value) = 0;
  virtual IArchive& Serialize(std::int32_t& value) = 0;
  virtual IArchive& Serialize(std::uint64_t& value) = 0;
  virtual IArchive& Serialize(float& value) = 0;
  virtual IArchive& Serialize(char32_t& value) = 0;  // 4 bytes
  virtual IArchive& Serialize(std::int16_t& value) = 0;
  virtual IArchive& Serialize(char& value) = 0;
  virtual IArchive& Serialize(signed char& value) = 0;
  virtual IArchive& Serialize(ISerialize& record) = 0;  // inline
  virtual IArchive& Serialize(IArchive& nested) = 0;    // 4-byte length, then its bytes
  virtual IArchive& SerializeBytes(void* buffer, std::uint32_t size) = 0;
  virtual void CopyFrom(const IArchive& other) = 0;
  virtual std::vector<std::uint8_t>& GetBuffer() = 0;
  virtual const std::vector<std::uint8_t>& GetBuffer() const = 0;
  virtual std::int32_t GetPosition() const = 0;
  // A loading record that meets data it cannot hold (a list count beyond the
  // bytes left) marks the archive failed; whoever loaded the file checks the
  // mark and throws the record away. Clear and Load remove the mark.
  virtual void SetFailed() = 0;
  virtual bool IsFailed() const = 0;
  // Loading: true when the bytes left can hold `count` records of at least
  // `minSize` bytes each; otherwise marks the archive failed. Storing: true.
  virtual bool CanHold(std::uint32_t count, std::uint32_t minSize) = 0;
  virtual ~IArchive() = default;
};

class CArchive : public IArchive {
 public:
  explicit CArchive(bool storing);
  ~CArchive() override = default;

  void Clear() override;
  // Reads a saved plain file (no archive search). False for a missing file or
  // a damaged block; the archive is then empty.
  bool Load(const std::string& path) override;
  // Writes the bytes as one compressed block through a temporary file in the
  // same folder and a rename, so a failed save keeps the old file. An empty
  // archive gives an empty file.
  bool Save(const std::string& path) override;
  void SetMode(bool storing) override;
  bool IsStoring() const override { return m_Storing; }
  bool IsLoading() const override { return !m_Storing; }

  IArchive& Serialize(std::string& value) override;
  IArchive& Serialize(RECT& value) override;
  IArchive& Serialize(POINT& value) override;
  IArchive& Serialize(SIZE& value) override;
  IArchive& Serialize(double& value) override;
  IArchive& Serialize(std::int64_t& value) override;
  IArchive& Serialize(bool& value) override;
  IArchive& Serialize(std::uint32_t& value) override;
  IArchive& Serialize(std::uint8_t& value) override;
  IArchive& Serialize(std::uint16_t& value) override;
  IArchive& Serialize(std::int32_t& value) override;
  IArchive& Serialize(std::uint64_t& value) override;
  IArchive& Serialize(float& value) override;
  IArchive& Serialize(char32_t& value) override;
  IArchive& Serialize(std::int16_t& value) override;
  IArchive& Serialize(char& value) override;
  IArchive& Serialize(signed char& value) override;
  IArchive& Serialize(ISerialize& record) override;
  IArchive& Serialize(IArchive& nested) override;
  // Storing appends. Loading past the end fills the buffer with zeros and
  // leaves the position where it was.
  IArchive& SerializeBytes(void* buffer, std::uint32_t size) override;
  void CopyFrom(const IArchive& other) override;
  std::vector<std::uint8_t>& GetBuffer() override { return m_Buffer; }
  const std::vector<std::uint8_t>& GetBuffer() const override { return m_Buffer; }
  std::int32_t GetPosition() const override { return m_Position; }
  void SetFailed() override { m_Failed = true; }
  bool IsFailed() const override { return m_Failed; }
  bool CanHold(std::uint32_t count, std::uint32_t minSize) override;

 private:
  template <typename U>
  void _SerializeUnsigned(U& value);
  std::uint32_t _BytesLeft() const;

  bool m_Storing = true;
  std::vector<std::uint8_t> m_Buffer;
  std::int32_t m_Position = 0;
  bool m_Failed = false;
};

// A folder the player has been told cannot be written (the user folder at
// start): a save below it that fails goes to the log only. Any other folder
// is said on stderr at its first failed save, later ones in it to the log.
void NoteUnwritableFolder(const std::string& name);
// Why this thread's last failed save went to the log only (empty when it was
// said on stderr, or the last save succeeded), and forgets it: a caller that
// reports a save of the player's own says it then, once a save.
std::string TakeUnsaidSaveFailure();

}  // namespace VeskGameSDK4th::Base::File
