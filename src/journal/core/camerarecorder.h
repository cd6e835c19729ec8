#pragma once
// The camera frames of a recorded weighing: when an event has been written,
// each camera of the settings ([Set Camera] of belvor.ini) is asked for a
// frame; what they give (or why not) is stored with the event, the first
// frame also as its snapshot PICTURECAR when it has none. The recording
// never waits for the cameras: the frames follow it within the time limit.
// A camera that gives no frame is noted with the event and told to the
// operator once until it gives frames again.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "journal/core/camerafetch.h"

namespace zv::journal {

class CameraRecorder : public QObject {
    Q_OBJECT
public:
    explicit CameraRecorder(QObject *parent = nullptr);
    ~CameraRecorder() override;

    // The event was written: its frames are fetched now (nothing happens
    // without cameras in the settings).
    void eventRecorded(int eventId);
    // Fetches still waiting for cameras or for the store.
    int pending() const { return int(m_fetches.size()); }

signals:
    // The outcome of the cameras is stored with the event: how many gave a
    // frame and how many did not (stored false: the store refused, told).
    void framesStored(int eventId, int frames, int failures, bool stored);

private:
    struct Fetch {
        int eventId = 0;
        CameraFetch *fetch = nullptr;
    };
    void fetched(CameraFetch *fetch);
    void storePending();

    QList<Fetch> m_fetches;
    QSet<QString> m_problemsShown; // settings problems told this run
    QSet<int> m_failingCameras;    // cameras whose failure was told
};

} // namespace zv::journal
