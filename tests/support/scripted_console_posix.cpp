// The stand-in console's system on POSIX systems, which have no console to read in UTF-16 and no
// code pages: a handle the stand-in does not play is no console, and every call on it fails as on a
// handle that is none (ERROR_INVALID_HANDLE).
#include "scripted_console_system.h"

namespace testing_support::system_calls {

namespace {

constexpr std::uint32_t kInvalidHandle = 6; // ERROR_INVALID_HANDLE

constinit std::uint32_t lastError = 0;

// Fails a call, as on a handle that is no console.
template <typename Result> Result Fail()
{
    lastError = kInvalidHandle;
    return Result{};
}

} // namespace

bool IsConsole(StreamHandle /*stream*/)
{
    return Fail<bool>();
}

bool ReadUtf16(StreamHandle /*console*/, Unit* /*into*/, std::uint32_t /*size*/,
               std::uint32_t* /*count*/)
{
    return Fail<bool>();
}

std::uint32_t InputCodePage()
{
    return 0;
}

int ToCodePage(std::uint32_t /*codePage*/, const Unit* /*units*/, int /*count*/, char* /*into*/,
               int /*size*/)
{
    return Fail<int>();
}

bool WriteUtf16(StreamHandle /*console*/, const Unit* /*units*/, std::uint32_t /*count*/,
                std::uint32_t* /*written*/)
{
    return Fail<bool>();
}

bool WriteBytes(StreamHandle /*stream*/, const void* /*bytes*/, std::uint32_t /*count*/,
                std::uint32_t* /*written*/)
{
    return Fail<bool>();
}

std::uint32_t OutputCodePage()
{
    return 0;
}

std::uint32_t MessageText(std::uint32_t /*error*/, Unit* /*into*/, std::uint32_t /*size*/)
{
    return Fail<std::uint32_t>();
}

std::uint32_t LastError()
{
    return lastError;
}

void ClearLastError()
{
    lastError = 0;
}

constinit const bool kConverts = false;

} // namespace testing_support::system_calls
