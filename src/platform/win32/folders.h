// Folders, full paths and existence tests on this machine's disk. Paths are in
// the engine's form (Shift-JIS, '\' or '/' separators); relative paths are
// relative to the current folder. Nothing here expands wildcards: "*" and "?"
// are ordinary characters of a name.
#pragma once

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Creates one folder (its parent must exist). On failure the last error is
// ERROR_ALREADY_EXISTS when the name is taken (by a folder or a file),
// ERROR_PATH_NOT_FOUND when the parent is missing, else ERROR_ACCESS_DENIED.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);

// Removes one file (never a folder). On failure the last error is
// ERROR_FILE_NOT_FOUND when nothing of that name exists, ERROR_PATH_NOT_FOUND
// when a folder on the way is missing, else ERROR_ACCESS_DENIED.
BOOL DeleteFileA(LPCSTR path);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for anything
// else that exists, INVALID_FILE_ATTRIBUTES (last error ERROR_FILE_NOT_FOUND)
// when nothing does.
DWORD GetFileAttributesA(LPCSTR path);

// The absolute form of a path: relative paths are joined to the current
// folder, a leading separator means the root; "." and ".." are resolved and
// separators become '\'. A final separator stays. Returns the length without
// the terminator, or the size needed (with it) when the buffer is too small,
// or 0 on failure. file_part, when given, points at the last name in buffer.
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* file_part);

// The running program's file, in the engine's form. Returns its length, or
// size (text cut, last error ERROR_INSUFFICIENT_BUFFER) when it does not fit;
// 0 on failure. Only the program itself (module null) is known.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
