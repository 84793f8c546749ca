"""A speech server module for Orca that speaks nothing, so that Orca runs
without a speech service. Orca logs "SPEECH OUTPUT: '...'" for everything it
hands the server; the test reads those lines from Orca's debug log. Orca
opens that log block-buffered, so on import this module reopens it
line-buffered, after the lines written so far.

Orca finds the module by name (settings: speechServerFactory) on its
preferences directory, which it puts on sys.path.
"""

from orca import debug, speechserver

if debug.debugFile is not None:
    debug.debugFile.flush()
    debug.debugFile = open(debug.debugFile.name, "a", buffering=1, encoding="utf-8")


class SpeechServer(speechserver.SpeechServer):
    _the_server = None

    @staticmethod
    def getFactoryName():
        return "Silent"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._the_server is None:
            SpeechServer._the_server = SpeechServer()
        return SpeechServer._the_server

    @staticmethod
    def shutdownActiveServers():
        SpeechServer._the_server = None

    def getInfo(self):
        return ["Silent", "silent"]

    def getVoiceFamilies(self):
        return []

    def speakCharacter(self, character, acss=None):
        pass

    def speakKeyEvent(self, event, acss=None):
        pass

    def speak(self, text=None, acss=None, interrupt=True):
        pass

    def sayAll(self, utteranceIterator, progressCallback):
        for _ in utteranceIterator:
            pass

    def increaseSpeechRate(self, step=5):
        pass

    def decreaseSpeechRate(self, step=5):
        pass

    def increaseSpeechPitch(self, step=0.5):
        pass

    def decreaseSpeechPitch(self, step=0.5):
        pass

    def updateCapitalizationStyle(self):
        pass

    def updatePunctuationLevel(self):
        pass

    def stop(self):
        pass

    def shutdown(self):
        pass

    def reset(self, text=None, acss=None):
        pass
