#pragma once
// What the stack library shows of one stack file: its title (the file name), author,
// description, path and the tempo it was made at. Made by the stack library reader from the
// record at the head of the file.
//
// Threads: main thread only.

#include <QString>

namespace ostrel_oc_ctl {

class ZMStackInfo {
public:
    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    QString author() const { return author_; }
    void setAuthor(const QString& author) { author_ = author; }
    QString description() const { return description_; }
    void setDescription(const QString& description) { description_ = description; }
    QString path() const { return path_; }
    void setPath(const QString& path) { path_ = path; }
    float origBpm() const { return origBpm_; }
    void setOrigBpm(float bpm) { origBpm_ = bpm; }

private:
    QString title_;
    QString author_;
    QString description_;
    QString path_;
    float origBpm_ = 0.0f;
};

} // namespace ostrel_oc_ctl
