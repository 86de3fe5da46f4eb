// SPDX-License-Identifier: Apache-2.0
// vesk2 init: makes a library context, binds the crypto module and reports
// which file was bound.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "cert_commands.h"
#include "cli/system.h"
#include "cli_output.h"
#include "exit_status.h"
#include "vesk2.h"

namespace vesk2::cli {
namespace {

#if defined(_WIN32)
// The file of the loaded crypto module; empty when none is loaded.
std::string BoundModule() {
    // This only looks up a module already in the process. It neither loads one nor adds a
    // reference, so there is nothing to free.
    HMODULE module = GetModuleHandleW(L"tessl64.dll");
    wchar_t path[MAX_PATH * 4];
    DWORD n = module ? GetModuleFileNameW(module, path, MAX_PATH * 4) : 0;
    // GetModuleFileNameW returns the buffer size when the path was cut, so that case counts as no
    // path rather than a truncated one.
    if (n == 0 || n >= MAX_PATH * 4) return {};
    // The first call measures and the second fills. Passing n keeps the terminator out of the
    // count, so the string has exactly the path's bytes.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, path, int(n), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, int(n), out.data(), bytes, nullptr, nullptr);
    return out;
}
#else
int CollectPath(dl_phdr_info* info, std::size_t, void* data) {
    // The main program is usually listed with an empty name and is skipped.
    if (info->dlpi_name && *info->dlpi_name) {
        static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
    }
    // A nonzero return would end the walk before the remaining objects were seen.
    return 0;
}

// The loaded object that carries the crypto module's initialization entry;
// empty when none does.
std::string BoundModule() {
    std::vector<std::string> paths;
    dl_iterate_phdr(CollectPath, &paths);
    for (const std::string& path : paths) {
        // RTLD_NOLOAD yields a handle only for an object already loaded, so the search cannot
        // bring in a module itself. The handle holds a reference, which dlclose gives back.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle) continue;
        const bool isModule = dlsym(handle, "TESSLDelayLoadInit") != nullptr;
        dlclose(handle);
        if (isModule) return path;
    }
    return {};
}
#endif

}  // namespace

Command InitCommand() {
    Command c;
    c.name = "init";
    c.usage = "vesk2 init";
    c.about =
        "Binds the crypto module as a caller's Vesk2Init does and reports the file bound.\n"
        "Result 126 when the module was found nowhere (beside the program, through the\n"
        "registry, in the installation's library folder).";
    c.run = [] {
        Vesk2Context* context = nullptr;
        const std::uint32_t code = Vesk2Init(&context, 0);
        // Looked up while the context still exists, before it is released below.
        const std::string module = BoundModule();
        Vesk2FreeContext(context);
        if (Output().quiet) return code == 0 ? 0 : int(kExitFailure);
        if (Output().json) {
            Json out = ResultJson("init", code);
            // Taken from the result code, not from the path, so it can be true while module is
            // null.
            out["moduleBound"] = code == 0;
            out["module"] = module.empty() ? Json(nullptr) : Json(module);
            PrintJson(out);
        } else {
            std::fprintf(ToolOutput(), "result: %u %s\n", code, Message(code).c_str());
            if (code == 0) {
                std::fprintf(ToolOutput(), "crypto module: bound%s%s\n", module.empty() ? "" : ", ",
                             module.c_str());
            } else {
                std::fprintf(ToolOutput(), "crypto module: not bound\n");
            }
        }
        // Any failure exits with 1 here, not with the code table's status: result 126 gives 1.
        return code == 0 ? 0 : int(kExitFailure);
    };
    return c;
}

}  // namespace vesk2::cli
