#pragma once

#include <cstdint>

#include "UsbBackend.h"

namespace glintwell {

// The process-wide writer transport: one writer open at a time, whatever the number of
// link objects. Which backend it drives is chosen once by the program (the libusb backend,
// or a simulated writer); with no backend set, opening fails.
void SetUsbBackend(UsbBackend* backend);
UsbBackend* CurrentUsbBackend();

bool MyWinUsb_Open();
bool MyWinUsb_IsOpen();
int MyWinUsb_Write(const std::uint8_t* bytes, std::uint32_t count);
int MyWinUsb_WriteRetry(const std::uint8_t* bytes, std::uint32_t count);
// `buffer` holds at least kReadRequestSize bytes.
int MyWinUsb_Read(std::uint8_t* buffer);
void MyWinUsb_Close();

} // namespace glintwell
