#include "WinUsbApi.h"

namespace glintwell {
namespace {

// Only the system folder is searched: a DLL of the same name beside the program or in the
// current folder is never loaded in its place. The module stays loaded for the process.
HMODULE LoadSystemLibrary(const char* name) {
    return ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <typename Function> void Resolve(HMODULE module, const char* name, Function& slot) {
    slot = nullptr;
    if (module == nullptr)
        return;
    const FARPROC address = ::GetProcAddress(module, name);
    if (address == nullptr)
        return;
    // void (*)() converts to and from every function pointer type without a warning; the
    // types in the table are those the platform headers declare for these names.
    slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

WinUsbApi LoadSystemApi() {
    WinUsbApi api;
    api.GetProcessHeap = &::GetProcessHeap;
    api.HeapAlloc = &::HeapAlloc;
    api.HeapFree = &::HeapFree;
    api.CreateFileA = &::CreateFileA;
    api.CreateEventA = &::CreateEventA;
    api.CloseHandle = &::CloseHandle;
    api.GetLastError = &::GetLastError;
    api.WaitForSingleObject = &::WaitForSingleObject;

    const HMODULE cfgmgr = LoadSystemLibrary("cfgmgr32.dll");
    Resolve(cfgmgr, "CM_Get_Device_Interface_List_SizeA", api.CM_Get_Device_Interface_List_SizeA);
    Resolve(cfgmgr, "CM_Get_Device_Interface_ListA", api.CM_Get_Device_Interface_ListA);
    Resolve(cfgmgr, "CM_MapCrToWin32Err", api.CM_MapCrToWin32Err);

    const HMODULE winusb = LoadSystemLibrary("winusb.dll");
    Resolve(winusb, "WinUsb_Initialize", api.WinUsb_Initialize);
    Resolve(winusb, "WinUsb_Free", api.WinUsb_Free);
    Resolve(winusb, "WinUsb_SetPipePolicy", api.WinUsb_SetPipePolicy);
    Resolve(winusb, "WinUsb_SetPowerPolicy", api.WinUsb_SetPowerPolicy);
    Resolve(winusb, "WinUsb_WritePipe", api.WinUsb_WritePipe);
    Resolve(winusb, "WinUsb_ReadPipe", api.WinUsb_ReadPipe);
    Resolve(winusb, "WinUsb_GetOverlappedResult", api.WinUsb_GetOverlappedResult);
    Resolve(winusb, "WinUsb_AbortPipe", api.WinUsb_AbortPipe);
    Resolve(winusb, "WinUsb_FlushPipe", api.WinUsb_FlushPipe);
    return api;
}

} // namespace

bool WinUsbApi::HasDeviceList() const {
    return CM_Get_Device_Interface_List_SizeA != nullptr &&
           CM_Get_Device_Interface_ListA != nullptr && GetProcessHeap != nullptr &&
           HeapAlloc != nullptr && HeapFree != nullptr;
}

bool WinUsbApi::HasWriterAccess() const {
    return HasDeviceList() && CreateFileA != nullptr && CreateEventA != nullptr &&
           CloseHandle != nullptr && GetLastError != nullptr && WaitForSingleObject != nullptr &&
           WinUsb_Initialize != nullptr && WinUsb_Free != nullptr &&
           WinUsb_SetPipePolicy != nullptr && WinUsb_SetPowerPolicy != nullptr &&
           WinUsb_WritePipe != nullptr && WinUsb_ReadPipe != nullptr &&
           WinUsb_GetOverlappedResult != nullptr && WinUsb_AbortPipe != nullptr &&
           WinUsb_FlushPipe != nullptr;
}

const WinUsbApi& SystemWinUsbApi() {
    static const WinUsbApi api = LoadSystemApi();
    return api;
}

} // namespace glintwell
