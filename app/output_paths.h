// Where a conversion writes: the paths of its LTA file, dumps and picture,
// derived from the input and the -o / -out options, and the parts of a path.
#pragma once

#include <string>

namespace korvex {

// The input path with its last three bytes replaced by "lta" (".lta"
// appended to a path shorter than three bytes).
std::string outputPathFor(const std::string& inputPath);

// The same with "png": the picture of -preview.
std::string picturePathFor(const std::string& path);

// Where one conversion writes: the LTA file, the path whose name the dumps
// (and folder mode's console file) extend, and the picture of -preview.
struct OutputPaths {
  std::string lta;  // the model's file: the LTA file, or with -glb the .glb
  std::string dumpBase;
  std::string picture;
  bool followLtaLink = false;  // the user named the LTA file (-o): a link there is written through
  bool ltaToStandardOutput = false;  // -o -: the document goes to standard output, lta is "-"
};

// Beside the input, as without -o and -out.
OutputPaths outputsBeside(const std::string& inputPath);
// -o PATH: the LTA file at ltaPath (a link there followed), the dumps beside
// it after the input's file name, the picture at ltaPath with "png" for its
// last three bytes.
OutputPaths outputsAt(const std::string& inputPath, const std::string& ltaPath);
// -o -: the document on standard output, the dumps beside the input as
// without -o.
OutputPaths outputsToStandardOutput(const std::string& inputPath);
// -out DIR: the input's relative path (a folder's model) or its file name
// (a single input), below folder.
OutputPaths outputsBelow(const std::string& folder, const std::string& relative);

// The outputs of -glb: the binary glTF file where the LTA file would go, its
// last three bytes "glb" (a path named with -o stays as named); the dumps and
// the picture as they are.
OutputPaths glbOutputs(OutputPaths outputs);

// The outputs of packing an LTA document: the LTB file where the LTA file
// would go, its last three bytes "ltb" (a path named with -o stays as
// named); the picture as it is.
OutputPaths packOutputs(OutputPaths outputs);

// The last part of a path, after its last separator.
std::string fileNamePart(const std::string& path);
// folder and relative as one path, with one separator between (this system's: "\" on Windows).
std::string joinPath(const std::string& folder, const std::string& relative);

// The folder below root on the way to root joined with relative that is a
// symbolic link (a file written there would land elsewhere), or an empty
// string when there is none.
std::string linkedFolderOnTheWay(const std::string& root, const std::string& relative);

}  // namespace korvex
