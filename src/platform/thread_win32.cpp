#include "platform/thread.h"

#include <windows.h>

#include <utility>

namespace port {
namespace {

// Room kept for the unhandled-exception filter when a thread overflows its stack: it writes the
// report and the minidump on what is left of that stack.
constexpr ULONG kOverflowReserveBytes = 64 * 1024;

}  // namespace

void EnsureAltSignalStack() {
  ULONG reserve = 0;
  if (!SetThreadStackGuarantee(&reserve)) return;
  if (reserve >= kOverflowReserveBytes) return;
  reserve = kOverflowReserveBytes;
  SetThreadStackGuarantee(&reserve);
}

}  // namespace port
