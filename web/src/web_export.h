#pragma once

// Functions the page's and the worklet's script call: exported from the
// WebAssembly module by name, with C linkage and plain number arguments.
#define WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))
