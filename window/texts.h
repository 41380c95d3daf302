#pragma once

#include <QString>

// Every caption and message the program shows, each in one place, exactly as the user sees it.

namespace quillock::texts {

// A text of this file as the QString the widgets take.
inline QString qs(const char *utf8) { return QString::fromUtf8(utf8); }

// Window title and credits; the community's address follows some of them.
inline constexpr char kTitlePrefix[] = "Quillock";
inline constexpr char kTitleCommunity[] = "Velmori论坛：";
inline constexpr char kBannerCredit[] = "Velmori：";
inline constexpr char kVelmoriLabel[] = "Velmori";
inline constexpr char kDesignedBy[] = "Designed By Tovan";

// Captions of the labels, buttons and list headings.
inline constexpr char kDataBoxLabel[] = "数据框";
inline constexpr char kUsernameLabel[] = "用户名";
inline constexpr char kPasswordLabel[] = "密码";
inline constexpr char kRemarkLabel[] = "注释";
inline constexpr char kConsoleHeading[] = "终端";
inline constexpr char kModifyButton[] = "修改";
inline constexpr char kSearchButton[] = "搜索";
inline constexpr char kClearSearchButton[] = "删除搜索框";
inline constexpr char kClearInsertButton[] = "删除插入框";
inline constexpr char kShowPasswordButton[] = "显示密码";
inline constexpr char kInsertButton[] = "插入数据";
inline constexpr char kAllDataButton[] = "所有数据";
inline constexpr char kCopyPasswordButton[] = "复制密码";
inline constexpr char kDeleteButton[] = "删除数据";
inline constexpr char kAboutButton[] = "关于软件";
inline constexpr char kCopyUsernameButton[] = "复制用户名";
inline constexpr char kCopyRemarkButton[] = "复制用户信息";

// What a screen reader says of the controls that show no caption of their own, and what
// each button does. The boxes are named by their labels' captions and the console pane by
// its heading.
inline constexpr char kRecordsListName[] = "记录列表";
// A masked password in the list, as a screen reader reads it: its number of digits.
inline constexpr char kMaskedNumberSpoken[] = "%1 位数字";
inline constexpr char kModifyDescription[] = "用插入框中填写的内容修改找到的记录，并把它移到最后";
inline constexpr char kSearchDescription[] = "按搜索框中的用户名查找记录，搜索框为空时按列表中选中的行";
inline constexpr char kClearSearchDescription[] = "清空搜索框";
inline constexpr char kClearInsertDescription[] = "清空用户名、密码和注释三个框";
inline constexpr char kShowPasswordDescription[] = "在搜索框中显示找到的记录的密码三秒钟";
inline constexpr char kInsertDescription[] = "把用户名、密码和注释作为一条新记录存入";
inline constexpr char kAllDataDescription[] = "在记录列表中列出所有记录";
inline constexpr char kCopyPasswordDescription[] = "复制找到的记录的密码，稍后会从剪贴板上清除";
inline constexpr char kDeleteDescription[] = "删除找到的记录";
inline constexpr char kAboutDescription[] = "显示软件说明";
inline constexpr char kCopyUsernameDescription[] = "复制找到的记录的用户名";
inline constexpr char kCopyRemarkDescription[] = "复制找到的记录的注释";

// Listing.
inline constexpr char kListCleared[] = "原表数据删除完成\n";
inline constexpr char kListFilled[] = "数据写入示完成\n";

// Adding.
inline constexpr char kWarningTitle[] = "Warning";
inline constexpr char kEnterUsername[] = "请输入用户名";
inline constexpr char kEnterUsernameLine[] = "请输入用户名\n";
inline constexpr char kTipTitle[] = "贴士";
inline constexpr char kPasswordTooShort[] = "密码长度太短";
inline constexpr char kPasswordTooShortLine[] = "密码长度太短\n";
inline constexpr char kAskTitle[] = "请问";
inline constexpr char kNoRemarkQuestion[] = "不输入注释，你能记住吗？";
inline constexpr char kEnterRemarkLine[] = "请输入注释\n";
inline constexpr char kPasswordState[] = "密码状态：";
inline constexpr char kTrue[] = "True";
inline constexpr char kFalse[] = "False";
inline constexpr char kWeakTitle[] = "警告";
inline constexpr char kPasswordTooWeak[] = "密码强度太低啦,最少含有一个字母或特殊字符";
inline constexpr char kPasswordTooWeakLine[] = "密码强度太低啦,最少含有一个字母或特殊字符\n";
inline constexpr char kInserted[] = "数据插入完成\n";
inline constexpr char kBoxesCleared[] = "已经清空输入框";

// Lookup.
inline constexpr char kSearchCalled[] = "调用搜索数据函数\n";
inline constexpr char kUsingSearchBox[] = "调用输入框中数据";
inline constexpr char kUsernameMatched[] = "数据搜索成功，用户名匹配成功，匹配到的用户名为：";
inline constexpr char kSearchBoxNoMatch[] = "数据没有匹配成功，试试在超级列表框找到数据再搜索用户名哦";
inline constexpr char kUsingSelection[] = "**********执行成功***********\n";
inline constexpr char kLocating[] = "数据定位中*********\n";
inline constexpr char kRowLocated[] = "数据搜索成功，定位成功\n";
inline constexpr char kSelectionNoMatch[] = "数据没有匹配成功，不要用模糊匹配，软件暂时不支持\n";
// After the line above, when the store holds a record under the row's username that is no
// longer what the row shows: the list is older than the store.
inline constexpr char kStaleRow[] = "列表中的这一行已过期，请按“所有数据”刷新列表\n";
inline constexpr char kFailureTitle[] = "函数报错>";

// Revealing and copying.
inline constexpr char kPasswordCopied[] = "^^^^***密码复制成功***^^^^\n";
inline constexpr char kUsernameCopied[] = "\n********复制用户名成功********\n";
inline constexpr char kCopiedUsernameIs[] = "复制的用户名为";
inline constexpr char kRemarkCopied[] = "\n********复制备注成功********\n";
inline constexpr char kCopiedRemarkIs[] = "复制的备注信息为";
inline constexpr char kShowJump[] = "跳转函数实现\n";

// Changing and deleting.
inline constexpr char kModified[] = "数据修改完成\n";
inline constexpr char kStoredIn[] = "数据存储完成，总用时";
inline constexpr char kSeconds[] = "秒";
inline constexpr char kDeleted[] = "数据删除完成\n";

// About box.
inline constexpr char kAboutTitle[] = "我是Tovan";
inline constexpr char kAboutCommunity[] = "Velmori论坛网址：";
inline constexpr char kAbout1[] = "1.软件 --所有数据功能   也是刷新功能，所以不需要重启软件";
inline constexpr char kAbout2[] = "2.软件新增复制用户名和备注信息功能";
inline constexpr char kAbout3[] = "3.软件的密码栏显示的不是密码，是一个id,";
inline constexpr char kAbout4[] = "4.按下显示密码后 ，密码会显示三秒钟然后不可见，为了用户安全，";
inline constexpr char kAbout5[] = "5.软件不支持模糊匹配，如果您真的忘记了用户名,建议您在超级列表框里面找一下";
inline constexpr char kAbout6[] = "6.由于官方bug,在使用非微软拼音输入法删除搜索框里面的字符时会出现方块";
inline constexpr char kAbout7[] = "但切换微软输入法就好了";

// The publishing community's web address: in the title, the banner and the About box.
inline constexpr char kCommunityAddress[] = "https://velmori.example";

// The greeting banner's own lines; the credit line is added with the address.
inline constexpr char kBannerHeading[] = "密钥长安";
inline constexpr const char *kBannerVerseOne[] = {"夜已深", "灯下独坐", "字字珍藏", "一锁护千言"};
inline constexpr const char *kBannerVerseTwo[] = {"莫忘初心", "安然", "岁月长", "梦里香"};

} // namespace quillock::texts
