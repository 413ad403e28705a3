// The program's working directory, a folder in memory: before main() starts,
// each file the page names in Module.workingDirectory is fetched from beside the
// page and written there under the same name. A file the server does not have
// is simply not there, as a missing file would not be on a disk.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  (Module['workingDirectory'] || []).forEach(function (name) {
    var dependency = 'working directory: ' + name;
    addRunDependency(dependency);
    fetch(name)
      .then(function (response) { return response.ok ? response.arrayBuffer() : null; })
      .then(function (bytes) { if (bytes) FS.writeFile(name, new Uint8Array(bytes)); })
      .catch(function () {})
      .finally(function () { removeRunDependency(dependency); });
  });
});
