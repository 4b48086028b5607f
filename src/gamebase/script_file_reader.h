// Scene scripts as the compiler sees them: comments removed and #include
// directives expanded, each file once per load. Names are read only through
// the file layer and only inside the game folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace VeskGameSDK4th::GameBase {

// The files read so far in one load, by key: the name made relative to the
// game folder ('\' between parts, "." and ".." resolved), compared exactly.
using ScriptIncludeList = std::vector<std::string>;

// Gives the whole content of the file with that key; false when it cannot.
using ScriptFileSource = std::function<bool(const std::string& key, std::string* bytes)>;

// The key of a name read from a file whose folder has the key `folder` (""
// for the game folder itself). False, with a trace, for an empty or absolute
// name (a leading '\' or '/', a drive ':') and for one that climbs out of the
// game folder with "..".
bool MakeScriptFileKey(const std::string& folder, const std::string& name, std::string* key);

// Appends one file's bytes to out with comments removed and includes read
// through source. key: the file's own key, the base of its relative includes.
bool PreprocessScript(const std::string& key, const std::string& bytes, ScriptIncludeList* included,
                      std::string* out, const ScriptFileSource& source);

// Reads a file (by a name relative to the game folder) and everything it
// includes. A file whose key is already in the list adds nothing.
bool ReadScriptFile(const std::string& name, ScriptIncludeList* included, std::string* out,
                    const ScriptFileSource& source);
// The same through the file layer (plain files and archives).
bool ReadScriptFile(const std::string& name, ScriptIncludeList* included, std::string* out);

// The file layer's source: the whole file read through CFile.
bool LoadScriptFileBytes(const std::string& key, std::string* bytes);

}  // namespace VeskGameSDK4th::GameBase
