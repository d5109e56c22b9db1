#pragma once

// What the clip controls (a seek bar, a play/pause strip, a status caption) need of a player, so
// the same controls serve the engine's video player and the media player alike. Times are seconds
// of the clip; frames are counted from 0.
class ClipTransport {
public:
    virtual bool isPlaying() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual double time() const = 0;
    virtual double length() const = 0;
    // The frame on show (or asked for by a seek), -1 before any.
    virtual long frame() const = 0;
    // 0 until the clip has been opened far enough to know it.
    virtual long frameCount() const = 0;
    virtual void SetFrame(long frame) = 0;
    // A clip is being opened: it has an address but nothing is known of it yet.
    virtual bool isOpening() const = 0;
    // Opening or decoding the current clip failed.
    virtual bool hasError() const = 0;

protected:
    ~ClipTransport() = default;
};
