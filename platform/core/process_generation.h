// Which process this is, without a system call: a number that changes in the
// child of every fork (getpid is a system call on every call). State kept per
// process (descriptors, connections) remembers the generation it was made in
// and is made again when it differs. Internal to the layer.
#pragma once

namespace ztq::platform {

unsigned long ProcessGeneration();

}  // namespace ztq::platform
