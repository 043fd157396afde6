/*
 * Loads a plain-text help file, parses it into a contents page and numbered topics, turns a topic
 * into HTML, and shows it in one help window. That window, with a browser and Contents and Close
 * buttons, is built on first use. Show finds the file by case-insensitive name, loads it again on
 * each call, and picks the contents or the topic for the context. Links of the form topic:N come
 * back through Follow to a topic of the same file. The parsed file stays in file_, so the Contents
 * button and links keep working until the next Show.
 */
#include "platform/kit/qt/qt_help.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBrowser>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <cerrno>

#include "platform/kit/services.h"
#include "platform/system/file_io.h"

namespace kit::qt {

namespace {

// The help file in `directory`, its name matched without regard to case; whatever stands
// there (a directory, a FIFO, a loop of links too), so that the read says what it is.
QString FindFile(const std::string& directory, const std::string& file) {
  const QDir dir(QString::fromStdString(directory));
  const QString wanted = QString::fromStdString(file);
  const QFileInfo exact(dir.filePath(wanted));
  // A dangling link still counts, so the read reports why it fails instead of the file being
  // called missing.
  if (exact.exists() || exact.isSymLink()) return dir.filePath(wanted);
  // System entries are listed too, so a FIFO or device with the wanted name is found.
  for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return QString();
}

}  // namespace

std::optional<HelpFile> HelpFile::Parse(const QString& text) {
  HelpFile file;
  HelpTopic* current = nullptr;
  bool any = false;
  for (const QString& raw : text.split('\n')) {
    const QString line = QString(raw).remove('\r');
    if (line.startsWith('#')) continue;
    if (line.startsWith("@title ")) {
      file.title = line.mid(7).trimmed();
      continue;
    }
    if (line.startsWith("@contents")) {
      current = &file.contents;
      current->title = line.mid(9).trimmed();
      any = true;
      continue;
    }
    if (line.startsWith("@topic ")) {
      const QString rest = line.mid(7).trimmed();
      bool ok = false;
      // The first word after @topic is the context number and the rest is the title: "@topic 12
      // Printing" gives topic 12 titled "Printing". A non-number rejects the whole file. A
      // repeated number reuses the same topic, which collects both bodies and takes the later
      // title.
      const std::uint32_t context = rest.section(' ', 0, 0).toUInt(&ok);
      if (!ok) return std::nullopt;
      current = &file.topics[context];
      current->title = rest.section(' ', 1).trimmed();
      any = true;
      continue;
    }
    // Lines before the first @contents or @topic line are dropped.
    if (current != nullptr) current->body += line + '\n';
  }
  // A file with no @contents or @topic line is not taken as a help file.
  if (!any) return std::nullopt;
  if (file.contents.title.isEmpty()) file.contents.title = "Contents";
  return file;
}

std::optional<HelpFile> HelpFile::Load(const std::string& path, std::string& why) {
  // Read as a regular file alone and within its bound: a FIFO or a huge file in its place
  // must not hold the console.
  std::string bytes;
  if (!rs::sys::read_bounded_file(path, kHelpFileLimit, bytes)) {
    why = rs::sys::open_error_text(errno);
    return std::nullopt;
  }
  // Set before parsing so that a failed parse has a reason to report.
  why = "it holds no help topic";
  return Parse(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString HelpFile::ToHtml(const HelpTopic& topic) {
  QString html = "<h2>" + topic.title.toHtmlEscaped() + "</h2>";
  QString paragraph;
  QString item;  // the list entry being read: an indented line goes on with it
  bool inList = false;
  auto closeParagraph = [&] {
    if (!paragraph.isEmpty()) html += "<p>" + paragraph.trimmed() + "</p>";
    paragraph.clear();
  };
  auto closeItem = [&] {
    if (!item.isEmpty()) html += "<li>" + item.trimmed() + "</li>";
    item.clear();
  };
  auto closeList = [&] {
    closeItem();
    if (inList) html += "</ul>";
    inList = false;
  };
  // A line such as "-> 7 Printing" becomes a link to topic:7 that reads Printing. Neighbouring
  // links and "- " items share one list.
  static const QRegularExpression link(R"(^->\s*(\d+)\s+(.*)$)");
  for (const QString& line : topic.body.split('\n')) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
      closeParagraph();
      closeList();
      continue;
    }
    if (const auto match = link.match(trimmed); match.hasMatch()) {
      closeParagraph();
      closeItem();
      if (!inList) html += "<ul>";
      inList = true;
      html += "<li><a href=\"topic:" + match.captured(1) + "\">" + match.captured(2).toHtmlEscaped() + "</a></li>";
      continue;
    }
    if (trimmed.startsWith("- ")) {
      closeParagraph();
      closeItem();
      if (!inList) html += "<ul>";
      inList = true;
      item = trimmed.mid(2).toHtmlEscaped() + ' ';
      continue;
    }
    // An indented line after a "- " item continues that item. Any other text ends the list and
    // goes into a paragraph.
    if (!item.isEmpty() && line.front().isSpace()) {
      item += trimmed.toHtmlEscaped() + ' ';
      continue;
    }
    closeList();
    paragraph += trimmed.toHtmlEscaped() + ' ';
  }
  closeParagraph();
  closeList();
  return html;
}

HelpViewer::HelpViewer(std::function<void()> closed) : closed_(std::move(closed)) {}

HelpViewer::~HelpViewer() { delete window_; }

bool HelpViewer::Show(QWidget*, const std::string& directory, const std::string& file, int command,
                      std::uint32_t context) {
  // HELP_QUIT only hides the window and loads nothing.
  if (command == HELP_QUIT) {
    if (window_ != nullptr) window_->hide();
    return true;
  }
  const QString path = FindFile(directory, file);
  std::string why;
  // A file that was not found is not loaded, so the page says it cannot be found instead of giving
  // a read error.
  file_ = path.isEmpty() ? std::nullopt : HelpFile::Load(path.toStdString(), why);
  if (!file_) {
    const QString name = QString::fromStdString(file).toHtmlEscaped();
    ShowPage("Help", "<h2>Help</h2><p>The help file " + name +
                         (path.isEmpty() ? QString(" cannot be found.")
                                         : " cannot be read: " + QString::fromStdString(why).toHtmlEscaped() + ".") +
                         "</p>");
    return false;
  }
  if (command == HELP_CONTENTS) {
    ShowPage(file_->contents.title, HelpFile::ToHtml(file_->contents));
    return true;
  }
  auto topic = file_->topics.find(context);
  // An unknown context shows a notice above the contents and reports failure.
  if (topic == file_->topics.end()) {
    ShowPage(file_->title, "<h2>" + file_->title.toHtmlEscaped() + "</h2><p>There is no help for this subject (topic " +
                               QString::number(context) + ").</p>" + HelpFile::ToHtml(file_->contents));
    return false;
  }
  ShowPage(topic->second.title, HelpFile::ToHtml(topic->second));
  return true;
}

void HelpViewer::ShowPage(const QString& title, const QString& html) {
  if (window_ == nullptr) {
    window_ = new QWidget(nullptr, Qt::Window);
    window_->resize(520, 420);
    auto* layout = new QVBoxLayout(window_);
    browser_ = new QTextBrowser(window_);
    // Links go to Follow instead of being loaded by the browser.
    browser_->setOpenLinks(false);
    QObject::connect(browser_, &QTextBrowser::anchorClicked, window_, [this](const QUrl& url) { Follow(url.toString()); });
    layout->addWidget(browser_);
    auto* buttons = new QHBoxLayout;
    auto* contents = new QPushButton("&Contents", window_);
    auto* close = new QPushButton("&Close", window_);
    QObject::connect(contents, &QPushButton::clicked, window_, [this] {
      if (file_) ShowPage(file_->contents.title, HelpFile::ToHtml(file_->contents));
    });
    QObject::connect(close, &QPushButton::clicked, window_, [this] {
      window_->hide();
      if (closed_) closed_();
    });
    buttons->addWidget(contents);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
  }
  const QString fileTitle = file_ && !file_->title.isEmpty() ? file_->title : QString("Help");
  // The title is the file title followed by the page title, unless the two match. File "Editor"
  // and page "Printing" give "Editor - Printing", and "Help" stands in when no file title is
  // known.
  window_->setWindowTitle(title == fileTitle ? fileTitle : fileTitle + " - " + title);
  browser_->setHtml(html);
  window_->show();
  window_->raise();
}

void HelpViewer::Follow(const QString& link) {
  if (!file_ || !link.startsWith("topic:")) return;
  // A number that does not parse reads as 0, which opens topic 0 only if the file has one.
  auto topic = file_->topics.find(link.mid(6).toUInt());
  if (topic != file_->topics.end()) ShowPage(topic->second.title, HelpFile::ToHtml(topic->second));
}

}  // namespace kit::qt
