// $ZTQ_PREFIX as getenv answers it, without getenv's walk over the whole
// environment on every call (the layer asks on nearly every call). Internal
// to the layer.
#pragma once

namespace ztq::platform {

// The variable's value, or null when it is not set.
const char* PrefixVariable();

}  // namespace ztq::platform
