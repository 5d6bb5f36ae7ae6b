// What ztq-reg does to the registry, through the Reg* calls of the platform
// layer.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tools/reg/reg_file.h"

namespace ztq::reg {

HKEY RootHandle(Root root);
// "the key or value was not found (2)" and the like.
std::string ErrorText(LSTATUS status);

// The values of an open key, in enumeration order, with their data.
LSTATUS ReadValues(HKEY key, std::vector<RegValue>* values);
// The names of the subkeys of an open key, in enumeration order.
LSTATUS ReadSubkeyNames(HKEY key, std::vector<std::string>* names);
// A key and every key below it, parents first, each with its values.
LSTATUS ReadTree(const KeyPath& path, std::vector<RegKeyBlock>* blocks);
// Deletes a subkey with all its subkeys and values.
LSTATUS DeleteTree(HKEY parent, const std::string& subkey);
// Applies a parsed .reg document as one transaction: on failure nothing has
// changed and `error` names the line that failed.
bool ApplyDocument(const RegDocument& document, RegFileError* error);

}  // namespace ztq::reg
