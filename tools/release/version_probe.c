/* Prints the version resource of each file named, as Windows reads it for the file's
 * properties and for any host (GetFileVersionInfo), one line a file:
 *
 *   kovra.dll: FILEVERSION 0.1.305.0 PRODUCTVERSION 0.1.305.0 FileVersion=0.1.305.0
 *   ProductVersion=0.1.305.0 OriginalFilename=kovra.dll Commit=0123456789ab
 *   Comments=0.1.305.0 (build 305, commit 0123456789ab)
 *
 * The strings are read in the first language the resource lists. Exit status 1 when a file
 * has no version resource. .ci/check-release runs it under Wine on the release's binaries. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static const char* const kStrings[] = {"FileVersion", "ProductVersion", "OriginalFilename", "Commit", "Comments"};

static int PrintVersion(const char* file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    void* data = size ? malloc(size) : NULL;
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (!data || !GetFileVersionInfoA(file, 0, size, data) || !VerQueryValueA(data, "\\", (void**)&fixed, &length) ||
        length < sizeof *fixed) {
        printf("%s: no version resource (error %lu)\n", file, GetLastError());
        free(data);
        return 1;
    }
    printf("%s: FILEVERSION %u.%u.%u.%u PRODUCTVERSION %u.%u.%u.%u", file, HIWORD(fixed->dwFileVersionMS),
           LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS),
           HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
           LOWORD(fixed->dwProductVersionLS));
    WORD* translation = NULL;
    if (VerQueryValueA(data, "\\VarFileInfo\\Translation", (void**)&translation, &length) && length >= 4) {
        for (size_t i = 0; i < sizeof kStrings / sizeof kStrings[0]; ++i) {
            char query[96];
            char* value = NULL;
            snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], kStrings[i]);
            if (VerQueryValueA(data, query, (void**)&value, &length) && length > 0)
                printf(" %s=%s", kStrings[i], value);
            else
                printf(" %s=(none)", kStrings[i]);
        }
    } else {
        printf(" (no string table)");
    }
    printf("\n");
    free(data);
    return 0;
}

int main(int argc, char** argv)
{
    int status = 0;
    for (int i = 1; i < argc; ++i) status |= PrintVersion(argv[i]);
    return status;
}
