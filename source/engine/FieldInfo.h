#pragma once

// Where a field's recording sits in the song: saved beside its audio and applied when it is loaded.
struct FieldInfo
{
    int writePosition = 0;       // write position in samples
    double fieldOrigin = 0.0;    // song position in samples of field sample 0
    double songPosition = 0.0;   // song position in samples at the write position
    double samplesPerBeat = 0.0; // samples per quarter note when recorded; 0 = not set
    bool gridValid = false;      // the three values above describe the field's beat grid
};
