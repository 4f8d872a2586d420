#pragma once

// Every platform call of the WinUSB backend, as one table of function pointers. The program
// uses the table of SystemWinUsbApi(); tests hand the backend a table of their own that
// plays the configuration manager, the kernel and WinUSB from a script.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cfgmgr32.h>
#include <winusb.h>

namespace glintwell {

struct WinUsbApi {
    // Configuration manager (cfgmgr32.dll, loaded at run time).
    decltype(&::CM_Get_Device_Interface_List_SizeA) CM_Get_Device_Interface_List_SizeA = nullptr;
    decltype(&::CM_Get_Device_Interface_ListA) CM_Get_Device_Interface_ListA = nullptr;
    // Optional: only for the error code reported when the list cannot be had. Older systems
    // (and Wine) lack it; ERROR_INVALID_DATA stands in for every failure then.
    DWORD(WINAPI* CM_MapCrToWin32Err)(CONFIGRET code, DWORD defaultError) = nullptr;

    // Kernel.
    decltype(&::GetProcessHeap) GetProcessHeap = nullptr;
    decltype(&::HeapAlloc) HeapAlloc = nullptr;
    decltype(&::HeapFree) HeapFree = nullptr;
    decltype(&::CreateFileA) CreateFileA = nullptr;
    decltype(&::CreateEventA) CreateEventA = nullptr;
    decltype(&::CloseHandle) CloseHandle = nullptr;
    decltype(&::GetLastError) GetLastError = nullptr;
    decltype(&::WaitForSingleObject) WaitForSingleObject = nullptr;

    // WinUSB (winusb.dll, loaded at run time).
    decltype(&::WinUsb_Initialize) WinUsb_Initialize = nullptr;
    decltype(&::WinUsb_Free) WinUsb_Free = nullptr;
    decltype(&::WinUsb_SetPipePolicy) WinUsb_SetPipePolicy = nullptr;
    decltype(&::WinUsb_SetPowerPolicy) WinUsb_SetPowerPolicy = nullptr;
    decltype(&::WinUsb_WritePipe) WinUsb_WritePipe = nullptr;
    decltype(&::WinUsb_ReadPipe) WinUsb_ReadPipe = nullptr;
    decltype(&::WinUsb_GetOverlappedResult) WinUsb_GetOverlappedResult = nullptr;
    decltype(&::WinUsb_AbortPipe) WinUsb_AbortPipe = nullptr;
    decltype(&::WinUsb_FlushPipe) WinUsb_FlushPipe = nullptr;

    // True when the list of writer interfaces can be asked for.
    bool HasDeviceList() const;
    // True when a writer can also be opened and talked to.
    bool HasWriterAccess() const;
};

// The platform's table, filled once on first use. A library or function that is missing
// leaves its entries empty, so the program still starts; opening a writer then fails as if
// none were connected.
const WinUsbApi& SystemWinUsbApi();

} // namespace glintwell
