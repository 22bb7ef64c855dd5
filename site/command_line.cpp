/*
 * Parses the tool's own options into a CommandLine and holds the help text. ParseCommandLine walks
 * the arguments once, setting flags and collecting every --site value in order. It stops at the
 * first unknown option or stray argument, then checks which options may go together. Errors come
 * back as a UTF-8 message in `error`, never as an exception.
 */
#include "site/command_line.h"

namespace site {

// u8: texts for the terminal are UTF-8, whatever the code page of the others.
const char kUsage[] =
    u8"用法：quorvin-assistant [--site 文件夹] [--print-controls] [--help]\n"
    u8"      quorvin-assistant --status [--site 文件夹]... [--all] [--json]\n"
    u8"      quorvin-assistant --live [--site 文件夹]\n"
    "\n"
    u8"  --site 文件夹      运行保存在该文件夹中的站点：config.ini、浏览器资料\n"
    u8"                     (browser-profile/) 和日志 (logs/) 都在其中；文件夹不存在时新建。\n"
    u8"                     不给出时使用程序所在的文件夹；该文件夹不可写时\n"
    u8"                     使用 $XDG_DATA_HOME/quorvin-assistant/。\n"
    u8"  --print-controls   启动后在标准输出列出各控件在窗口中的位置（供脚本点击）。\n"
    u8"  --status           不启动窗口，列出站点的状态后退出：是否在运行、最近一轮的结果\n"
    u8"                     和时间、最近成功的时间、是否在提醒；不需要显示器，只读。\n"
    u8"                     退出码：0 正常，1 警告（尚无采集或未在运行），2 严重（提醒中），\n"
    u8"                     3 未知（文件夹无法读取）。\n"
    u8"  --all              与 --status 一起：用户的每个站点 ($XDG_DATA_HOME/quorvin-assistant/\n"
    u8"                     sites/*) 和默认站点。\n"
    u8"  --json             与 --status 一起：以 JSON 输出。\n"
    u8"  --live             不启动窗口，列出在运行的站点的远程视图：网页地址、口令（只显示在\n"
    u8"                     终端上）和从另一台机器连过来的 ssh 命令。没有显示器时程序自己\n"
    u8"                     启动显示器和远程视图。\n"
    u8"  -h, --help         显示本说明并退出。\n"
    "\n"
    u8"同一文件夹同时只能运行一个程序；不同文件夹的站点互不相干。\n";

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // Sets the message and returns a copy of everything parsed up to that point.
  const auto fail = [&line](const std::string& message) {
    line.error = message;
    return line;
  };
  static const std::string kSiteEquals = "--site=";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::string> site;
    if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--print-controls") {
      line.print_controls = true;
    } else if (argument == "--status") {
      line.status = true;
    } else if (argument == "--all") {
      line.all = true;
    } else if (argument == "--json") {
      line.json = true;
    } else if (argument == "--live") {
      line.live = true;
    } else if (argument == "--site") {
      // A --site given as the last argument has no folder after it.
      if (i + 1 == arguments.size()) return fail(u8"--site 后面缺少文件夹");
      site = arguments[++i];
    } else if (argument.compare(0, kSiteEquals.size(), kSiteEquals) == 0) {
      site = argument.substr(kSiteEquals.size());
    } else if (!argument.empty() && argument.front() == '-') {
      return fail(u8"未知的选项：" + argument);
    } else {
      return fail(u8"多余的参数：" + argument);
    }
    // Flags leave `site` unset and move on to the next argument.
    if (!site) continue;
    if (site->empty()) return fail(u8"--site 后面的文件夹为空");
    line.sites.push_back(std::move(*site));
  }
  // A repeated --site is allowed only with --status. For example, "--site a --site b" on its own
  // fails here.
  if (!line.status && line.sites.size() > 1) return fail(u8"--site 只能给出一次");
  if (!line.status && (line.all || line.json))
    return fail(u8"--all 和 --json 只与 --status 一起使用");
  if (line.live && (line.status || line.print_controls))
    return fail(u8"--live 只与 --site 一起使用");
  // `site` keeps only the first value. With --status, every folder stays in `sites`.
  if (!line.sites.empty()) line.site = line.sites.front();
  return line;
}

}  // namespace site
