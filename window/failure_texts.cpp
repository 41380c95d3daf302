// Every failure description the window shows, in one table of words per kind of fault.

#include "window/failure_texts.h"

#include "store/error.h"
#include "window/window_faults.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace quillock {

namespace {

// Source literals hold UTF-8, so they go through fromUtf8; read as Latin-1 the Chinese would come
// out garbled.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

QString u(const std::string &utf8) { return QString::fromStdString(utf8); }

// What the system said, in words; for the rare ones the number and its symbolic name
// (EREMOTEIO), never the system's English, so that it can be looked up.
QString system_error_text(int error)
{
    switch (error) {
    case EACCES:
        return u("没有访问权限");
    case EPERM:
        return u("操作不被允许");
    case ENOENT:
        return u("文件或文件夹不存在");
    case ENOSPC:
        return u("磁盘空间不足");
    case EDQUOT:
        return u("超出磁盘配额");
    case EFBIG:
        return u("文件过大");
    case EROFS:
        return u("文件系统是只读的");
    case EIO:
        return u("输入输出错误");
    case ELOOP:
        return u("符号链接层数过多");
    case ENAMETOOLONG:
        return u("文件名过长");
    case EISDIR:
        return u("它是一个文件夹");
    case ENOTDIR:
        return u("路径中有一部分不是文件夹");
    case EMFILE:
    case ENFILE:
        return u("打开的文件过多");
    case ENOMEM:
        return u("内存不足");
    case EBUSY:
        return u("设备或资源忙");
    case EXDEV:
        return u("不能跨文件系统重命名");
    case ETXTBSY:
        return u("文件正在被使用");
    default:
        break;
    }
    // strerrorname_np, a GNU extension, returns null for a number it does not know, and then the
    // number stands alone. On x86 Linux, 121 gives “系统错误 121（EREMOTEIO）”.
    if (const char *name = ::strerrorname_np(error))
        return u("系统错误 %1（%2）").arg(error).arg(QString::fromLatin1(name));
    return u("系统错误 %1").arg(error);
}

// Each sentence opens with the byte position and leaves the file's name to failure_text, which
// puts it in front.
QString json_fault_text(const Error &e)
{
    const QString at = u("第 %1 字节处").arg(e.byte());
    switch (e.jsonFault()) {
    case Error::JsonFault::Syntax:
        return at + u("的 JSON 有语法错误");
    case Error::JsonFault::Incomplete:
        return at + u("的 JSON 不完整");
    case Error::JsonFault::TooDeep:
        // The arg call binds to its own literal before the + joins the halves, so this %1 is the
        // limit and not the byte already filled in. Byte 70 with a limit of 64 reads “第 70 字节处的
        // JSON 嵌套超过 64 层”.
        return at + u("的 JSON 嵌套超过 %1 层").arg(e.limit());
    case Error::JsonFault::LoneSurrogate:
        return at + u("有一个不成对的 UTF-16 代理项转义（如 \\ud800），无法作为文本保存");
    case Error::JsonFault::ExponentTooLarge:
        return at + u("的数字指数过大");
    case Error::JsonFault::ContentAfterValue:
        return at + u("在 JSON 值之后还有多余的内容");
    case Error::JsonFault::BadHexDigit:
        return at + u("的 \\u 转义后面应是四位十六进制数字");
    case Error::JsonFault::Other:
        break;
    }
    // Reached by Other, or by a value outside the enum; the fault's own detail then stands in for
    // a fixed wording.
    return at + u("的 JSON 有语法错误（%1）").arg(u(e.detail()));
}

// A fault the window found, in words, without the file's name.
QString window_fault_text(const Error &e)
{
    // The number is cast back to the window's own enum. With no default, a compiler's -Wswitch can
    // point out a new fault left without words; an unlisted value ends at what() below.
    switch (static_cast<WindowFault>(e.outsideFault())) {
    case WindowFault::NoRowSelected:
        return u("记录列表中没有选中任何一行");
    case WindowFault::NothingToCopyOrShow:
        return u("没有找到记录，所以没有可复制或显示的内容");
    case WindowFault::NothingChanged:
        return u("没有找到记录，所以没有修改任何数据");
    case WindowFault::NothingDeleted:
        return u("没有找到记录，所以没有删除任何数据");
    case WindowFault::PictureUnreadable:
        return u("无法作为图片读取：") + u(e.detail());
    }
    return u(e.what());
}

// The fault in words, without the file's name.
QString fault_text(const Error &e)
{
    using Kind = Error::Kind;
    switch (e.kind()) {
    case Kind::FileNotFound:
        return u("文件不存在");
    case Kind::IsFolder:
        return u("是一个文件夹，不是文件");
    case Kind::NotRegularFile:
        return u("不是普通文件（是设备、管道或套接字），不会读取它");
    case Kind::ReadFailed:
        return u("无法读取：") + system_error_text(e.systemError());
    case Kind::WriteFailed:
        // A write failure may wrap the failure behind it. That cause is then told in full by
        // failure_text, with its own file name if it has one; without a cause the system error is
        // told.
        return u("无法写入：") + (e.cause() ? failure_text(*e.cause()) : system_error_text(e.systemError()));
    case Kind::WriteTargetIsFolder:
        return u("无法写入：它是一个文件夹");
    case Kind::WriteTargetNotRegular:
        return u("无法写入：它不是普通文件");
    case Kind::WriteTargetIsLink:
        return u("无法写入：它是一个符号链接，程序不会通过链接写入它");
    case Kind::FolderOpenFailed:
        return u("已经写入，但无法打开所在的文件夹来同步它：") + system_error_text(e.systemError());
    case Kind::FolderSyncFailed:
        return u("已经写入，但无法同步所在的文件夹：") + system_error_text(e.systemError());
    case Kind::StoreBusy:
        return u("另一个程序正在修改它，等待超时，没有做任何修改");
    case Kind::LockFailed:
        return u("无法锁定它：") + system_error_text(e.systemError()) + u("，没有做任何修改");
    case Kind::ByteOrderMark:
        return u("以字节顺序标记（BOM）开头，JSON 文本不允许这样");
    case Kind::InvalidUtf8:
        return u("第 %1 字节处不是有效的 UTF-8").arg(e.byte());
    case Kind::InvalidJson:
        return json_fault_text(e);
    case Kind::NotAnArray:
        return u("最外层不是数组");
    case Kind::NotARecord:
        return u("其中不是一条记录");
    case Kind::TextNotUtf8:
        return u("其中一段文本在第 %1 字节处不是有效的 UTF-8").arg(e.byte());
    case Kind::MissingMember:
        return u("记录没有“%1”成员").arg(u(e.memberName()));
    case Kind::NotNonNegativeInteger:
        return u("记录的“%1”不是非负整数").arg(u(e.memberName()));
    case Kind::NumberTooLong:
        return u("记录的“%1”超过 %2 位数字").arg(u(e.memberName())).arg(e.limit());
    case Kind::PasswordTooLong:
        return u("密码太长：最多 %1 字节（按 UTF-8 计）").arg(e.limit());
    case Kind::NotAnInteger:
        return u("“%1”不是非负整数").arg(u(e.excerpt()));
    case Kind::UnmaskedNotUtf8:
        return u("还原出的密码不是有效的 UTF-8 文本");
    case Kind::CannotUnmask: {
        const QString which
            = e.username().empty() ? u("一条没有用户名的记录") : u("用户名为“%1”的记录").arg(u(e.username()));
        // This kind must carry a cause, since it is dereferenced unconditionally. The recursion
        // through failure_text ends at a failure that wraps no other.
        return which + u("的密码无法还原：") + failure_text(*e.cause());
    }
    case Kind::RandomUnavailable:
        return u("安全随机数源不可用");
    case Kind::Outside:
        return window_fault_text(e);
    }
    return u(e.what());
}

// The temporary files a failed rewrite could not remove: the user may have to.
QString leftovers_text(const Error &e)
{
    // Stays empty when nothing was left behind, so the caller can always append it. Each entry
    // brings its own leading “；” to continue the sentence before it.
    QString text;
    for (const std::string &leftover : e.leftovers())
        text += u("；临时文件“%1”也无法删除，下次修改时会再试").arg(u(leftover));
    return text;
}

} // namespace

// The folder kinds already say that the data was written, so failure_text supplies the file and
// the fault, and only the advice is added here.
QString durability_warning_text(const Error &unsynced)
{
    return failure_text(unsynced) + u("。修改已经完成，不要重复操作；但如果现在断电，这次修改可能会丢失");
}

QString failure_text(const std::exception &failure)
{
    if (const auto *error = dynamic_cast<const Error *>(&failure)) {
        const QString text = fault_text(*error) + leftovers_text(*error);
        // For a file accounts.json, FileNotFound reads “accounts.json：文件不存在”; without a file name
        // the separator is left out too.
        return error->file().empty() ? text : u(error->file()) + u("：") + text;
    }
    if (dynamic_cast<const std::bad_alloc *>(&failure))
        return u("内存不足");
    // The what() of any other exception is read in the locale's encoding, unlike an Error's texts,
    // which are taken as UTF-8.
    return u("内部错误：") + QString::fromLocal8Bit(failure.what());
}

} // namespace quillock
