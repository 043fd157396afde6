// Help by context number: a window that shows the topic of a help file. Help files are the
// project's own readable text (see help/raid.hlp): "@title", "@contents" and "@topic <context>
// <title>" lines start the parts, blank lines separate paragraphs, "- " starts a list entry (an
// indented line goes on with it) and "-> <context> <text>" links to a topic.
#pragma once

#include <QPointer>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QTextBrowser;
class QWidget;

namespace kit::qt {

// The largest help file read, far above the program's own (some KiB): a larger one is refused
// unread.
inline constexpr std::size_t kHelpFileLimit = 4u << 20;

struct HelpTopic {
  QString title;
  QString body;  // the source text of the topic
};

struct HelpFile {
  QString title;
  HelpTopic contents;
  std::map<std::uint32_t, HelpTopic> topics;

  static std::optional<HelpFile> Parse(const QString& text);
  // Null when the file cannot be read (`why` says what stands there) or holds no topic.
  static std::optional<HelpFile> Load(const std::string& path, std::string& why);
  // The topic as HTML (escaped text, paragraphs, lists, links "topic:<context>").
  static QString ToHtml(const HelpTopic& topic);
};

class HelpViewer {
 public:
  // `closed` runs when the window's Close button has hidden it.
  explicit HelpViewer(std::function<void()> closed = {});
  ~HelpViewer();

  // HELP_CONTEXT shows the topic, HELP_CONTENTS the contents page, HELP_QUIT closes the
  // window. A missing file or topic is said in the window; the answer is then false.
  bool Show(QWidget* owner, const std::string& directory, const std::string& file, int command,
            std::uint32_t context);
  QWidget* Window() const { return window_; }

 private:
  void ShowPage(const QString& title, const QString& html);
  void Follow(const QString& link);

  QPointer<QWidget> window_;
  QPointer<QTextBrowser> browser_;
  std::optional<HelpFile> file_;
  std::function<void()> closed_;
};

}  // namespace kit::qt
