// The program's working directory on a page is the page's own folder. The files
// the page names in Module.workingDirectory are asked for at once, while the
// program itself still loads, and nothing waits for them: the program takes a
// request over when it opens the file (Module.workingFiles: name -> {response,
// controller}, a promise of the fetch's Response and its AbortController) and
// reads the body as it comes, so a missing or slow file delays nothing else.
Module['workingFiles'] = new Map((Module['workingDirectory'] || []).map(function (name) {
  var controller = new AbortController();
  var response = fetch(name, {signal: controller.signal});
  response.catch(function () {});
  return [name, {response: response, controller: controller}];
}));
