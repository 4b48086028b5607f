#include "base/file/file_pool.h"

#include "base/app_manager.h"
#include "base/critical_lock.h"
#include "base/singleton.h"
#include "platform/win32/thread.h"

namespace VeskGameSDK4th::Base::File {

CFilePool* CFilePool::GetInstance() { return CSingleton<CFilePool>::GetInstance(); }

CFilePool::CFilePool(bool start) {
  m_OwnerThreadId = GetCurrentThreadId();
  if (start) Start(-2);
}

CFilePool::~CFilePool() {
  {
    CCriticalLock lock(&m_Lock);
    RequestStop();
    m_Wake.Set();
  }
  ReleaseAll();
  Stop();
}

bool CFilePool::Request(const std::string& name) {
  if (name.empty()) return false;
  CCriticalLock lock(&m_Lock);
  for (const auto& e : m_Entries)
    if (e->name == name) return true;
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  m_Entries.push_back(std::move(entry));
  m_Wake.Set();
  return true;
}

void CFilePool::_Drop(bool onlyIdle) {
  std::list<std::shared_ptr<Entry>> dropped;
  {
    CCriticalLock lock(&m_Lock);
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
      if (!onlyIdle || (*it)->idle) {
        (*it)->dropped = true;
        dropped.splice(dropped.end(), m_Entries, it++);
      } else {
        ++it;
      }
    }
  }
  // Closed outside the lock. A load still under way sees the drop and keeps
  // nothing, so no one else touches these files now.
  dropped.clear();
}

void CFilePool::ReleaseUnused() { _Drop(true); }

void CFilePool::ReleaseAll() { _Drop(false); }

bool CFilePool::LoadNext() {
  std::shared_ptr<Entry> next;
  {
    CCriticalLock lock(&m_Lock);
    for (const auto& e : m_Entries) {
      if (!e->loaded && !e->loading) {
        next = e;
        next->loading = true;
        break;
      }
    }
  }
  if (!next) return false;
  // The load runs without the lock, so requests and releases never wait for
  // a file to be read and inflated.
  auto file = std::make_unique<CFileImpl>();
  file->Load(next->name);
  CCriticalLock lock(&m_Lock);
  next->loading = false;
  next->loaded = true;
  if (!next->dropped) next->file = std::move(file);
  return true;
}

void CFilePool::ThreadProc() {
  // Code run for the pool finds the application of the thread that built it.
  CAppManager::AttachThread(m_OwnerThreadId);
  while (IsRunning()) {
    LoadNext();
    {
      CCriticalLock lock(&m_Lock);
      bool pending = false;
      for (const auto& e : m_Entries) pending = pending || (!e->loaded && !e->loading);
      if (IsRunning() && !pending) m_Wake.Reset();
    }
    m_Wake.Wait(INFINITE);
    Sleep(5);
  }
}

void CFilePool::OnRequestStop() { m_Wake.Set(); }

std::size_t CFilePool::GetEntryCount() {
  CCriticalLock lock(&m_Lock);
  return m_Entries.size();
}

int CFilePool::GetState(const std::string& name) {
  CCriticalLock lock(&m_Lock);
  for (const auto& e : m_Entries)
    if (e->name == name) return !e->loaded ? 0 : (e->file && e->file->IsOpen()) ? 1 : 2;
  return -1;
}

}  // namespace VeskGameSDK4th::Base::File
