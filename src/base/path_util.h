// Paths and folders. Engine paths use the backslash; most functions first turn
// slashes into backslashes. Text is Shift-JIS and second bytes of two-byte
// characters are never taken for separators. Failures show as empty strings
// or false; nothing is traced.
#pragma once

#include <string>

namespace VeskGameSDK4th::Base {

// At least two bytes, and starts with two backslashes or holds a ':'.
bool IsAbsolutePath(const std::string& path);
// Empty stays empty; absolute paths get '\' separators with runs collapsed;
// other paths are made absolute against the current folder (a leading
// separator is the root of this machine).
std::string GetFullPath(const std::string& path);
// The program file as it stands in the game folder: the game folder (where
// the program's data lives) joined with the program's file name.
std::string GetModuleFilePath();
// The game folder, without a final backslash.
std::string GetModuleFolder();
// The per-user application-data folder; empty when there is none.
std::string GetAppDataFolder();
// The application-data folder joined with the setting "UserDataDirectory",
// which must be a single folder name (no separators, not "." or "..", not
// absolute); any other value, or none, gives "Morvel". Not created here.
std::string GetUserDataDirectory();
// The folder name that GetUserDataDirectory joins: the setting, or "Morvel".
std::string GetUserDataDirectoryName();
// A file's name as a line for the game's maker gives it: inside the user
// folder relative to it with '/' ("save/save001.sav"), else as TraceName.
std::string UserFileName(const std::string& path);
// True when UserFileName gives the name relative to the user folder.
bool IsInUserFolder(const std::string& path);
// A file as a maker's line names it: "save/save001.sav in the user folder",
// or its trace name outside the user folder.
std::string UserFileInWords(const std::string& path);
// The path without its last name: "C:\a\b" is the parent of "C:\a\b\c.txt"
// and of "C:\a\b\c\"; a root ("C:\", "\") and a bare name are their own
// parents; the parent of "\\server\share" is "\\server".
std::string GetParentFolder(const std::string& path);
// The file name without its extension, and the extension without its dot.
void SplitFileName(const std::string& path, std::string* name, std::string* extension);
// The folder (drive and directory; one final separator removed unless the
// folder is only separators) and the file name with its extension.
void SplitPath(const std::string& path, std::string* folder, std::string* file);
// One folder; true when created or when the name already exists.
bool CreateFolder(const std::string& path);
// Every missing parent folder, outermost first; always true.
bool CreateParentFolders(const std::string& path);
// The missing parents, then the folder itself; CreateFolder's result.
bool CreateDirectoryTree(const std::string& path);

}  // namespace VeskGameSDK4th::Base
