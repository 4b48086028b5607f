/*
 * Ties the view of a shared block to a named mutex: Map enters the mutex before mapping, and Unmap
 * gives the view back before leaving it. Map yields null until Create has succeeded.
 */
#include "base/file/file_mapping.h"

namespace VeskGameSDK4th::Base::File {

CFileMapping::~CFileMapping() { Close(); }

bool CFileMapping::Create(const std::string& name, std::size_t size) {
  Close();
  if (name.empty() || size == 0 || !m_Handle.Create(name, size)) return false;
  m_Name = name;
  return true;
}

void* CFileMapping::Map() {
  Unmap();
  if (!m_Handle.IsOpen()) return nullptr;
  m_MutexHeld = m_MutexSection.Enter((m_Name + kMutexSuffix).c_str());
  if (!m_MutexHeld) return nullptr;
  m_pView = m_Handle.Map();
  // The mutex is already entered here, so a failed mapping must still go through Unmap, or other
  // processes would stay locked out.
  if (m_pView == nullptr) Unmap();
  return m_pView;
}

void CFileMapping::Unmap() {
  if (m_pView != nullptr) m_Handle.Unmap();
  m_pView = nullptr;
  if (m_MutexHeld) m_MutexSection.Leave();
  m_MutexHeld = false;
}

void CFileMapping::Close() {
  Unmap();
  m_Handle.Close();
  m_Name.clear();
}

}  // namespace VeskGameSDK4th::Base::File
