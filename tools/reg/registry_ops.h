// What ztq-reg does to the registry, through the Reg* calls of the platform
// layer.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tools/reg/reg_file.h"

namespace ztq::reg {

HKEY RootHandle(Root root);

// A registry tree is at most this many levels deep below its root.
constexpr size_t kMaxTreeDepth = 512;
// ReadTree's answer for a tree that goes deeper (a tool's own code, outside
// the Win32 range).
constexpr LSTATUS kErrorTreeTooDeep = 0x20000001;
// "the key or value was not found (2)" and the like.
std::string ErrorText(LSTATUS status);

// The values of an open key, in enumeration order, with their data.
LSTATUS ReadValues(HKEY key, std::vector<RegValue>* values);
// The names of the subkeys of an open key, in enumeration order.
LSTATUS ReadSubkeyNames(HKEY key, std::vector<std::string>* names);
// A key and every key below it, parents first, each with its values;
// kErrorTreeTooDeep, with nothing to be used, for a tree with keys deeper
// than kMaxTreeDepth. Time and memory linear in the tree's size.
LSTATUS ReadTree(const KeyPath& path, std::vector<RegKeyBlock>* blocks);
// Deletes a subkey with all its subkeys and values, whatever its depth.
LSTATUS DeleteTree(HKEY parent, const std::string& subkey);
// Applies a parsed .reg document as one transaction: on failure nothing has
// changed and `error` names the line that failed.
bool ApplyDocument(const RegDocument& document, RegFileError* error);

}  // namespace ztq::reg
