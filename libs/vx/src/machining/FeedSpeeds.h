#pragma once
// Feed rate, plunge rate and spindle speed of one toolpath or operation. The rates are held in
// millimetres per minute whatever unit they were typed in.

#include "base/dimension.h"

#include <cstdint>

struct FeedSpeeds
{
    double GetFeedrate() const { return feedrate; }
    double GetPlungeRate() const { return plungerate; }
    std::int32_t GetRpm() const { return rpm; }
    void SetRpm(std::int32_t value) { rpm = value; }

    void SetFeedrate(const Dimension& rate) { feedrate = rate.GetMM(); }
    void SetPlungeRate(const Dimension& rate) { plungerate = rate.GetMM(); }
    Dimension GetFeedrateDimension() const { return Dimension::FromMM(feedrate); }
    Dimension GetPlungeRateDimension() const { return Dimension::FromMM(plungerate); }
    double GetFeedrateInch() const { return feedrate / 25.4; }
    double GetPlungeRateInch() const { return plungerate / 25.4; }

    // A NaN rate is equal to nothing, itself included.
    bool operator==(const FeedSpeeds& other) const
    {
        return rpm == other.rpm && feedrate == other.feedrate && plungerate == other.plungerate &&
               flag == other.flag;
    }
    bool operator!=(const FeedSpeeds& other) const { return !(*this == other); }

    double feedrate = 10.0;   // mm/min
    double plungerate = 10.0; // mm/min
    std::int32_t rpm = 1000;
    bool flag = false; // carried along; nothing here reads it
};
