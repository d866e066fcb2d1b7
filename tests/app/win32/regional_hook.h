// What regional_change.exe and its hook in vestrel.exe share.
#pragma once

#include <windows.h>

#include <cstddef>

namespace regional {

// Posted to the main window: set short date picture kPictures[wParam].
constexpr UINT kChangeMessage = WM_APP + 0x5D;
constexpr const wchar_t* kChangedEvent = L"Local\\VestrelRegionalChanged";
constexpr const wchar_t* kPictures[] = {L"yyyy-MM-dd", L"dd/MM/yyyy"};
constexpr std::size_t kPictureCount = sizeof kPictures / sizeof kPictures[0];

}  // namespace regional
