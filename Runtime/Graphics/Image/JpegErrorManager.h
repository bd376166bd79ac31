#pragma once
// libjpeg's standard error manager whose exit routine prints the library's message and
// long-jumps instead of ending the process. Include after <jpeglib.h>.
#include <csetjmp>

struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

/// Fills err as the standard manager with the long-jumping exit; returns its record.
jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& err);
