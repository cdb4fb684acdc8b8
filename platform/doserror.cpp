// The table from host errors to DOS codes. No state.
#include "platform/doserror.h"

#include <cerrno>

std::uint16_t DosErrorCode(int hostErrno, DosOperation op) {
    // Transfers and positioning know one host fault of their own: a descriptor that is not open
    // (for this direction). Everything else is the operation's own failure.
    switch (op) {
        case DosOperation::Read:
            return hostErrno == EBADF ? DosInvalidHandle : DosDiskReadError;
        case DosOperation::Write:
        case DosOperation::Close:  // a failing close reports data that did not reach the disk
            return hostErrno == EBADF ? DosInvalidHandle : DosDiskWriteError;
        case DosOperation::Seek:
            return hostErrno == EBADF ? DosInvalidHandle : DosSeekError;
        default:
            break;
    }
    // Open, create, make directory, find: the error names what is wrong with the path.
    switch (hostErrno) {
        case ENOENT:
            // Creating fails this way only when a directory above is missing.
            return op == DosOperation::Create || op == DosOperation::MakeDir ? DosPathNotFound
                                                                             : DosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return DosPathNotFound;
        case EMFILE:
        case ENFILE:
            return DosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
        case ETXTBSY:
        case EBUSY:
            return DosAccessDenied;
        case EBADF:
            return DosInvalidHandle;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return DosDiskWriteError;
        case EROFS:
            return DosWriteProtected;
        case EIO:
            return DosHardwareFailure;
        default:
            return op == DosOperation::Find ? DosFileNotFound : DosAccessDenied;
    }
}
