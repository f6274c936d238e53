#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

template<typename T>
class QFutureWatcher;

// The media pane's image, or the "No Media" placeholder while it holds none. Nothing of the file is looked at
// on the GUI thread (it may lie on a share that stalls): its header and its pixels are read on a worker thread,
// the pixels at no more than the screen's size (a camera still can be 50 megapixels, seconds of decoding at
// full size), and kept as a pixmap of the widget's size, so that the many repaints the annotation canvas above
// causes cost one blit each. The picture's shape is known once the worker has read it (imageSized); a file that
// is no image is told then (decodeFailed).
class ImageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImageWidget(QWidget *parent = nullptr);
    ~ImageWidget() override;

    // The widget's size for a w x h area: the picture's shape fitted in it, or the whole area without one.
    QSize sizeFor(int w, int h) const;
    // Shows the file, read off the GUI thread: 1, or -1 for no path. A file that turns out to be no image the
    // program can read is told ("Invalid format.") and given up through decodeFailed. The media store records
    // the file as the image shown until another one or clear() replaces it, or it is refused, so that the media
    // library may rename or delete it then.
    int setImage(const QString &path);
    void clear();

    // The point size of "No Media" on a widget this wide; 0 where the text would be too small to draw.
    static int noMediaPointSize(int width);

    QString path() const { return m_path; }
    // A picture is shown or being read.
    bool hasImage() const { return m_sourceSize.isValid() || m_decoding; }
    // What a decode gives back.
    struct Decoded
    {
        QImage image;
        // The picture's shape as shown (its rotation taken in), from its header; invalid for no picture.
        QSize shownSize;
        // The decode failed because the picture needs more memory than a decode may take.
        bool tooLarge = false;
    };

    // The decoded picture is on screen.
    bool isDecoded() const { return !m_image.isNull(); }
    QSize decodedSize() const { return m_image.size(); }

Q_SIGNALS:
    // The picture's shape is known (sizeFor follows it from now on); its pixels follow.
    void imageSized();
    // The picture was decoded and painted.
    void imageDecoded();
    // The file's header promised a picture that its data did not hold ("Invalid format.", or the "too large"
    // message for a picture beyond the decode's memory, was shown; the widget is empty again and nothing is
    // recorded as shown).
    void decodeFailed(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void decodeFinished(QFutureWatcher<Decoded> *watcher);
    void dropImage();
    QSize screenPixels() const;
    static void showInvalidFormat();
    static void showTooLarge();

    QString m_path;
    QSize m_sourceSize;
    QImage m_image;
    QPixmap m_cache;
    // The decode of the current picture; one that finishes after another image (or none) was asked for is
    // no longer this and is dropped.
    QFutureWatcher<Decoded> *m_decoding = nullptr;
};
